// The application object of the Win32 window: sets the program up, keeps the
// application window that owns the task-bar entry (titled with the
// application's title, with its icon; the main form is a tool window owned by
// it), creates the main form, runs the message loop and owns the one report of
// errors that escape an event handler. Event handlers never catch errors
// themselves: they run through Handle(), which shows what they throw.
#pragma once

#include "win32/windows_api.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "win32/form.h"
#include "window_rules/arguments.h"
#include "window_rules/busy.h"
#include "window_rules/form_controller.h"

class Application : public marrowick::CommandHost, private marrowick::BusyToolkit {
 public:
  // No toolkit options: every word of the command line is the program's.
  static constexpr marrowick::Toolkit kToolkit{};

  Application();
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  static Application& Instance();

  // The program's name: the task-bar entry's text and the caption of every
  // error box; not the main form's caption.
  void SetTitle(std::string_view title);

  // Reads the command line (argv[0] first, UTF-8): at most one FILE. Returns
  // the exit status of --help, --version or a usage error, nothing when the
  // program goes on.
  std::optional<int> TakeArguments(int argc, const char* const* argv);
  // The FILE of the command line, UTF-8.
  const std::optional<std::string>& FileArgument() const { return file_argument_; }

  // Creates the main form, the program's only one; closing it ends the
  // program.
  template <typename MainForm>
  void CreateForm(MainForm*& reference) {
    main_form_ = marrowick::MakeMainForm(reference);
  }

  // Shows the main form as the program's starter asked and runs the message
  // loop until the main form closes. Returns the exit status.
  int Run();

  // The window that owns the task-bar entry.
  HWND Handle() const { return handle_; }
  // The program's icon, large or small, at the screen's density.
  HICON Icon(bool large) const { return large ? large_icon_ : small_icon_; }

  // Runs an event handler; what it throws goes to ShowException().
  static void Handle(const std::function<void()>& handler);
  // The default error report: a modal box captioned with the title, a stop
  // icon, one OK button, the error's text with the full stop rule. The window
  // that was active gets the focus back afterwards.
  void ShowException(const std::exception& error);

  // The busy state the read command holds (window_rules/busy.h): the wait
  // cursor, and no input taken meanwhile.
  marrowick::BusyState& Busy() override { return busy_; }
  void Report(const std::function<void()>& command) override { Handle(command); }
  bool IsBusy() const { return busy_.IsBusy(); }
  // The running Application; without one (a test's list box), the shared
  // layer's direct host.
  static marrowick::CommandHost& Host();
  // A close asked for now while a command runs ends the program there
  // (window_rules/busy.h); otherwise nothing happens and the close goes on.
  void EndIfBusy() { busy_.EndForClose(); }
  // A form's window is gone: the main form's ends the message loop.
  void FormDestroyed(const Form& form);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void ShowBusy(bool busy) override;
  // Dispatches what is queued, dropping input.
  void LetEventsThrough() override;
  void EndNow() override;
  void LoadIcons();

  HWND handle_ = nullptr;
  std::wstring title_;
  HICON large_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  std::optional<std::string> file_argument_;
  std::unique_ptr<Form> main_form_;
  marrowick::BusyState busy_{*this};
};
