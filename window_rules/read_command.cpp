#include "window_rules/read_command.h"

#include <optional>

#include "roomnames/read_room_lines.h"
#include "text/messages.h"

namespace marrowick {

namespace {

// The sort of tens of millions of lines takes seconds too: it pulses.
class Pulse {
 public:
  Pulse(LineList& lines, BusyState& busy) : lines_(lines) {
    lines_.SetPulse([&busy] { busy.Poll(); });
  }
  ~Pulse() { lines_.SetPulse({}); }
  Pulse(const Pulse&) = delete;
  Pulse& operator=(const Pulse&) = delete;

 private:
  LineList& lines_;
};

}  // namespace

std::string ReadRooms(FileWorker& files, std::string_view path, LineList& lines, BusyState& busy) {
  const Busy held(busy);
  const Pulse pulse(lines, busy);
  // Begun at the first line, so that an open error leaves the list as it was.
  std::optional<LineList::Batch> refill;
  const auto add = [&lines, &refill, &busy](std::string_view line) {
    if (!refill) {
      refill.emplace(lines);
    }
    lines.Add(line);
    busy.Tick();
  };
  ReadRoomLines(files, path, add, [&busy] { busy.Poll(); });
  lines.SetSorted(true);
  return RoomsListed(lines.Count());
}

}  // namespace marrowick
