#include "roomnames/file_worker.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace marrowick {

FileWorker::FileWorker() {
  try {
    thread_ = std::thread([this] { Serve(); });
  } catch (const std::system_error&) {
    // No thread: jobs run on the caller's.
  }
}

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
  job_ = &job;
  done_ = false;
  lock.unlock();
  wake_.notify_one();
  lock.lock();
  while (!finished_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return done_; })) {
    if (wait) {
      lock.unlock();
      try {
        wait();
      } catch (...) {
        // The job still uses what the caller gave it: wait for it first.
        lock.lock();
        finished_.wait(lock, [this] { return done_; });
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
    const std::function<void()>* job = std::exchange(job_, nullptr);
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
  }
}

}  // namespace marrowick
