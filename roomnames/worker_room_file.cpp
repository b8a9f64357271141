/*
 * Hands each file operation to the worker and blocks until it is done, so jobs may capture locals
 * by reference.
 */
#include "roomnames/worker_room_file.h"

#include <utility>

namespace marrowick {

WorkerRoomFile::WorkerRoomFile(FileWorker& worker, std::string_view path,
                               std::function<void()> wait)
    : worker_(worker), wait_(std::move(wait)) {
  worker_.Run([this, path] { file_.emplace(path); }, wait_);
}

WorkerRoomFile::~WorkerRoomFile() {
  // What `wait` throws must not leave a destructor; Run() lets the job finish first.
  try {
    worker_.Run([this] { file_.reset(); }, wait_);
  } catch (...) {
    file_.reset();  // the wait failed: closed here
  }
}

std::span<const std::uint8_t> WorkerRoomFile::Fill() {
  std::span<const std::uint8_t> run;
  // The bytes stay in the RoomFile's buffer, until the next Fill().
  worker_.Run([this, &run] { run = file().Fill(); }, wait_);
  return run;
}

std::int64_t WorkerRoomFile::CurrentSize() {
  std::int64_t size = 0;
  worker_.Run([this, &size] { size = file().CurrentSize(); }, wait_);
  return size;
}

}  // namespace marrowick
