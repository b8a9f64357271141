// The read command, as the window's button runs it on every toolkit: the
// rooms of the file at `path` replace the list's lines, which are then sorted.
// Every step, the open, the reads and the sort included, runs busy
// (busy.h): the window keeps painting and answering and takes no input.
// Errors (the file can't be opened, a read fails, the list refuses a line) are
// thrown for the application's error report. An open error leaves before the
// first line, with the list untouched; on every other way out the list shows
// the lines added so far (sorted in sorted mode, where every read leaves it),
// so a refused line's box shows over them.
// Returns what a screen reader is to be told once the list has changed.
#pragma once

#include <string>
#include <string_view>

#include "listcore/line_list.h"
#include "roomnames/file_worker.h"
#include "window_rules/busy.h"

namespace marrowick {

std::string ReadRooms(FileWorker& files, std::string_view path, LineList& lines, BusyState& busy);

}  // namespace marrowick
