// ReadRoomLines: the room lines of a room-name block file, in file order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "roomnames/decode.h"
#include "roomnames/file_worker.h"
#include "roomnames/room_file.h"
#include "roomnames/worker_room_file.h"
#include "text/messages.h"

namespace marrowick {

namespace detail {

template <typename File, typename Sink>
void ReadOpenFile(File& file, Sink&& sink) {
  DecodeRoomBlock(file, sink);
  if (file.Failed()) {
    throw ReadError(file.path(), file.error());
  }
}

}  // namespace detail

// Calls sink(std::string_view line) for each room line of the open `file`, in
// file order, as each is decoded. When a read fails, the lines of the records
// read in full have been given and ReadError follows; the record the failure
// cut short is not given.
template <typename Sink>
void ReadRoomLines(RoomFile& file, Sink&& sink) {
  detail::ReadOpenFile(file, sink);
}

// Calls sink(std::span<const std::uint8_t> records) with the records of the
// open `file` a line is given for, a run at a time (see DecodeRoomRecords()),
// for a caller that formats many lines at once. Failures as ReadRoomLines().
template <typename Sink>
void ReadRoomRecords(RoomFile& file, Sink&& sink) {
  DecodeRoomRecords(file, sink);
  if (file.Failed()) {
    throw ReadError(file.path(), file.error());
  }
}

// Calls sink(std::string_view line) for each room line, in file order, as each
// is decoded; unless a read fails there is always at least one. Throws
// OpenError, before any line, when the file can't be opened, and ReadError as
// above. The file is closed on every way out, also when the sink throws to stop
// taking lines.
template <typename Sink>
void ReadRoomLines(std::string_view path, Sink&& sink) {
  RoomFile file(path);
  ReadRoomLines(file, sink);
}

// As above, but the file is opened, read and closed on `worker`'s thread; the
// lines are decoded and given here, between its reads. While the worker
// reads, wait() is called now and then.
template <typename Sink>
void ReadRoomLines(FileWorker& worker, std::string_view path, Sink&& sink,
                   const std::function<void()>& wait) {
  WorkerRoomFile file(worker, path, wait);
  detail::ReadOpenFile(file, sink);
}

}  // namespace marrowick
