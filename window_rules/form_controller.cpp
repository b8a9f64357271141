/*
 * Turns each step StartRead returns into a posted read or a timer on the view, and routes
 * command-line and dropped paths through the path box; a drop before TakeFiles does nothing.
 */
#include "window_rules/form_controller.h"

#include "window_rules/read_command.h"

namespace marrowick {

void FormController::TakeFiles(PathBox& path_box, const std::optional<std::string>& file) {
  path_box_ = &path_box;
  if (file) {
    path_box.SetPath(*file);
    // Replaces the idle StartRead(false), and with it any record of a show or activation, so this
    // has to run before OnShown.
    start_read_ = StartRead(true);
  }
}

void FormController::OnFileDropped(std::string_view path) {
  if (path_box_ != nullptr) {
    path_box_->SetPath(path);
    view_.PostRead();
  }
}

void FormController::Read(LineList& lines, BusyState& busy) {
  view_.Announce(
      ReadRooms(files_, path_box_ != nullptr ? path_box_->Path() : std::string(), lines, busy));
}

void FormController::Take(StartRead::Step step) {
  switch (step) {
    case StartRead::Step::kRead:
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
