// A thread of its own for opening and reading files, for a caller that must
// not be held up by them: a window, whose thread must keep answering while a
// file system is slow to answer (a share whose host is down, a hung mount).
// The caller hands it one job at a time and waits, calling its `wait` now and
// then; the job's results and what it throws come back to the caller.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace marrowick {

class FileWorker {
 public:
  // How often Run() calls `wait` while a job runs.
  static constexpr int kWaitMs = 10;

  // Starts the thread. Made early, while there is room for a thread's stack
  // (not at a memory limit); where no thread can be had, jobs run on the
  // caller's thread.
  FileWorker();
  ~FileWorker();
  FileWorker(const FileWorker&) = delete;
  FileWorker& operator=(const FileWorker&) = delete;

  // Runs `job` on the worker's thread and returns when it is done, calling
  // `wait` (when set) every kWaitMs meanwhile; what `job` throws is thrown
  // here. A Run() from inside `wait` runs its job here, at once.
  void Run(const std::function<void()>& job, const std::function<void()>& wait);

  // Whether jobs run on a thread of their own.
  bool HasThread() const { return thread_.joinable(); }

 private:
  void Serve();

  // Set under the mutex; read without it too, by a side that looks a while
  // before it sleeps: a read from the page cache takes microseconds, and
  // waking a sleeping thread costs more than that.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::atomic<const std::function<void()>*> job_ = nullptr;
  std::atomic<bool> done_ = false;
  bool running_ = false;
  bool stop_ = false;
  std::exception_ptr failed_;
  // Allocated on the thread as it starts: see Serve().
  std::unique_ptr<std::string> warm_;
  // Last: the thread starts in the constructor and sees the members above.
  std::thread thread_;
};

}  // namespace marrowick
