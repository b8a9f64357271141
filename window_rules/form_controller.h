// What the window's form does, decided here once for every toolkit: a file
// named on the command line goes into the path box and is read at the
// moment start_read.h says; a file dropped on the form goes there too and is
// read at once; and the read command itself (read_command.h), which tells
// screen readers what it listed. A toolkit's form maps its show, activation,
// timer and drop events onto these calls and implements the FormView.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "listcore/line_list.h"
#include "roomnames/file_worker.h"
#include "window_rules/busy.h"
#include "window_rules/start_read.h"

namespace marrowick {

// The form's box with the path to read.
class PathBox {
 public:
  // Its text, as the file system's bytes (UTF-8 on Windows).
  virtual std::string Path() const = 0;
  virtual void SetPath(std::string_view path) = 0;

 protected:
  ~PathBox() = default;
};

class FormView {
 public:
  // Presses the read button once the event at hand is done with: a drop must
  // be finished for the program it came from, and an error box must not
  // open inside an activation or a drop.
  virtual void PostRead() = 0;
  // Calls FormController::OnTimer once, `ms` from now; a timer started again
  // replaces the one before. One left running after the read is harmless.
  virtual void StartTimer(int ms) = 0;
  // Tells screen readers `notice`; a sighted user sees the list change.
  virtual void Announce(std::string_view notice) = 0;

 protected:
  ~FormView() = default;
};

// The program's main form, made for the application object to own, with
// `global` (the form's name in the program) set to it.
template <typename MainForm>
std::unique_ptr<MainForm> MakeMainForm(MainForm*& global) {
  auto form = std::make_unique<MainForm>();
  global = form.get();
  return form;
}

class FormController {
 public:
  explicit FormController(FormView& view) : view_(view) {}

  // Where files go: into `path_box`, the FILE named on the command line
  // first, if any, to be read at start.
  void TakeFiles(PathBox& path_box, const std::optional<std::string>& file);
  // The form shows; `activated_later`: something will activate it.
  void OnShown(bool activated_later) { Take(start_read_.Shown(activated_later)); }
  // The form is active; `placed`: it is where the window manager put it.
  void OnActivated(bool placed) { Take(start_read_.Activated(placed)); }
  void OnTimer() { Take(start_read_.WaitOver()); }
  void OnFileDropped(std::string_view path);
  // The read command: the rooms of the file the path box names replace
  // `lines`. Errors are thrown for the application's error report.
  void Read(LineList& lines, BusyState& busy);

 private:
  void Take(StartRead::Step step);

  FormView& view_;
  PathBox* path_box_ = nullptr;
  StartRead start_read_{false};
  // Opens and reads the files: a slow file system holds it up, not the
  // window.
  FileWorker files_;
};

}  // namespace marrowick
