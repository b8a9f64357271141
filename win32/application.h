// The application object of the Win32 window: sets the program up, keeps the
// application window that owns the task-bar entry (titled with the
// application's title, with its icon; the main form is a tool window owned by
// it), creates the main form, runs the message loop and owns the one report of
// errors that escape an event handler. Event handlers never catch errors
// themselves: they run through Handle(), which shows what they throw.
#pragma once

#include "win32/windows_api.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/form.h"
#include "window_rules/arguments.h"
#include "window_rules/busy.h"

class Application {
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
  const std::wstring& Title() const { return title_; }

  // Reads the command line (argv[0] first, UTF-8): at most one FILE. Returns
  // the exit status of --help, --version or a usage error, nothing when the
  // program goes on.
  std::optional<int> TakeArguments(const std::vector<std::string>& arguments);
  // The FILE of the command line, UTF-8.
  const std::optional<std::string>& FileArgument() const { return file_argument_; }

  // Creates the main form, the program's only one; closing it ends the
  // program.
  template <typename Form>
  void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    main_form_ = std::move(form);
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

  // Held by a command that may run for seconds (a read of millions of rooms).
  // Meanwhile the wait cursor shows and the windows keep painting and
  // answering the system, which would otherwise call the program "not
  // responding", but they take no input: keys, clicks and drops made
  // meanwhile are dropped, and a request to close the main form takes effect
  // once the command has ended.
  class Busy {
   public:
    Busy();
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    // Cheap enough to call for every line; lets the pending messages through
    // at most every kPollMs.
    void Tick() {
      if (++ticks_ % kTicksPerLook == 0) {
        Poll();
      }
    }
    // Lets the pending messages through if kPollMs have passed since the
    // last time; for work that counts its own steps (a sort's pulse).
    static void Poll();

   private:
    static constexpr unsigned kTicksPerLook = marrowick::kBusyTicksPerLook;
    static constexpr int kPollMs = marrowick::kBusyPollMs;

    unsigned ticks_ = 0;
  };
  bool IsBusy() const { return busy_ > 0; }
  // Whether a close of `window` asked for now must wait for a command's end;
  // if so it is remembered and made then.
  bool HoldClose(HWND window);
  // A form's window is gone: the main form's ends the message loop.
  void FormDestroyed(const marrowick::win32::Form& form);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Dispatches what is queued, dropping input: for Busy.
  void PumpWithoutInput();
  void LoadIcons();

  HWND handle_ = nullptr;
  std::wstring title_;
  HICON large_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  std::optional<std::string> file_argument_;
  std::unique_ptr<marrowick::win32::Form> main_form_;
  int busy_ = 0;
  std::uint64_t last_poll_ms_ = 0;
  std::vector<HWND> held_closes_;
};
