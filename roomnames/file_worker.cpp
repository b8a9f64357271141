#include "roomnames/file_worker.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace marrowick {

namespace {

// How long a side looks for the other's answer before it sleeps: longer than
// a read from the page cache, and than decoding what one read gives.
constexpr auto kLookFor = std::chrono::microseconds(200);

// Looks until `ready()` or for kLookFor, whichever comes first.
template <typename Ready>
void LookFor(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  while (!ready() && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();  // on one core the other side needs it
  }
}

// The thread running `serve`, or none when no thread can be had: then jobs
// run on the caller's.
std::thread StartThread(const std::function<void()>& serve) {
  try {
    return std::thread(serve);
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

FileWorker::FileWorker() : thread_(StartThread([this] { Serve(); })) {}

FileWorker::~FileWorker() {
  if (!thread_.joinable()) {
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void FileWorker::Run(const std::function<void()>& job, const std::function<void()>& wait) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable() || running_) {
    lock.unlock();
    job();
    return;
  }
  running_ = true;
  done_ = false;
  job_ = &job;
  lock.unlock();
  wake_.notify_one();
  LookFor([this] { return done_.load(std::memory_order_acquire); });
  lock.lock();
  while (!finished_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                             [this] { return done_.load(); })) {
    if (wait) {
      lock.unlock();
      try {
        wait();
      } catch (...) {
        // The job still uses what the caller gave it: wait for it first.
        lock.lock();
        finished_.wait(lock, [this] { return done_.load(); });
        running_ = false;
        throw;
      }
      lock.lock();
    }
  }
  running_ = false;
  if (failed_) {
    std::rethrow_exception(std::exchange(failed_, nullptr));
  }
}

void FileWorker::Serve() {
  // A thread's first allocation may reserve it an arena of address space:
  // better now than at a job, after a memory limit has been reached.
  auto warm = std::make_unique<std::string>(64, ' ');
  std::unique_lock lock(mutex_);
  warm_ = std::move(warm);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || job_ != nullptr; });
    if (stop_) {
      return;
    }
    const std::function<void()>* job = job_.exchange(nullptr);
    lock.unlock();
    std::exception_ptr failed;
    try {
      (*job)();
    } catch (...) {
      failed = std::current_exception();
    }
    lock.lock();
    failed_ = failed;
    done_ = true;
    finished_.notify_one();
    // The next job of a read follows at once.
    lock.unlock();
    LookFor([this] { return job_.load(std::memory_order_acquire) != nullptr; });
    lock.lock();
  }
}

}  // namespace marrowick
