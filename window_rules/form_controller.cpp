#include "window_rules/form_controller.h"

#include "window_rules/read_command.h"

namespace marrowick {

void FormController::TakeFile(const std::optional<std::string>& file) {
  if (file) {
    view_.SetPath(*file);
    start_read_ = StartRead(true);
  }
}

void FormController::OnFileDropped(std::string_view path) {
  view_.SetPath(path);
  view_.PostRead();
}

void FormController::Read(LineList& lines, BusyState& busy) {
  view_.Announce(ReadRooms(files_, view_.Path(), lines, busy));
}

void FormController::Take(StartRead::Step step) {
  switch (step) {
    case StartRead::Step::kRead:
      view_.StopTimer();
      view_.PostRead();
      break;
    case StartRead::Step::kWaitToBeActivated:
      view_.StartTimer(StartRead::kActivationWaitMs);
      break;
    case StartRead::Step::kWaitToBePlaced:
      view_.StartTimer(StartRead::kPlaceWaitMs);
      break;
    case StartRead::Step::kNone:
      break;
  }
}

}  // namespace marrowick
