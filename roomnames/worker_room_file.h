// A room-name block file opened, read and closed on a FileWorker's thread: the
// decoder's byte source for a caller that must keep answering (a window)
// while the file system takes its time. Each call waits for the worker,
// calling `wait` now and then; the bytes, sizes and failures are RoomFile's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "roomnames/file_worker.h"
#include "roomnames/room_file.h"

namespace marrowick {

class WorkerRoomFile {
 public:
  // Throws OpenError when the file can't be opened, as RoomFile does.
  WorkerRoomFile(FileWorker& worker, std::string_view path, std::function<void()> wait);
  // Closes the file on the worker too: closing a file on a share can wait.
  ~WorkerRoomFile();
  WorkerRoomFile(const WorkerRoomFile&) = delete;
  WorkerRoomFile& operator=(const WorkerRoomFile&) = delete;

  const std::string& path() const { return file().path(); }
  std::span<const std::uint8_t> Fill();
  std::int64_t Size() const { return file().Size(); }
  std::int64_t CurrentSize();
  bool Failed() const { return file().Failed(); }
  int error() const { return file().error(); }

 private:
  // The file is opened on the worker, so it is held in an optional; once
  // constructed, the object always has it.
  template <typename Optional>
  static auto& Held(Optional& file) {
    if (!file) {
      throw std::logic_error("WorkerRoomFile: the file is gone");
    }
    return *file;
  }
  const RoomFile& file() const { return Held(file_); }
  RoomFile& file() { return Held(file_); }

  FileWorker& worker_;
  std::function<void()> wait_;
  std::optional<RoomFile> file_;
};

}  // namespace marrowick
