// The application object: sets the program up, creates its main window, runs
// the event loop and owns the one report of errors that escape an event
// handler. Event handlers never catch errors themselves.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "window_rules/arguments.h"
#include "window_rules/busy.h"

class Application : public QApplication {
  Q_OBJECT

 public:
  // Qt's own options, taken out of the command line by the constructor.
  static constexpr marrowick::Toolkit kToolkit{
      true, "Qt's own options (-platform NAME and the like) are accepted as well."};

  Application(int& argc, char** argv);

  // The program's name: the caption of every error box, the window class and
  // icon name the desktop shows; not the main window's caption.
  void SetTitle(const QString& title);
  QString Title() const { return applicationName(); }

  // Creates the main window, the program's only one; closing it ends the
  // program.
  template <typename Form>
  void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    AdoptForm(std::move(form));
  }

  // Before the application object: Qt would abort where no display answers.
  // Then the program says so on standard error and returns 1, or 2 for a
  // usage error (Qt's own options left out, which Qt can't take then);
  // nothing when a display answers.
  static std::optional<int> RefuseWithoutDisplay(int argc, const char* const* argv);

  // Reads what is left of the command line once Qt has taken its own
  // options: at most one FILE. Returns the exit status of a usage error
  // (after saying so on standard error), nothing when the program goes on.
  std::optional<int> TakeArguments(int argc, const char* const* argv);
  // The FILE of the command line, as the file system's bytes.
  const std::optional<std::string>& FileArgument() const { return file_argument_; }

  int Run();

  // Connects a signal to an event handler of `receiver`. What the handler
  // throws is not let through Qt's own frames, which are built without
  // exception support and would leak on the way; it is carried to the
  // notify() the event came in through and raised again there.
  template <typename Sender, typename Signal, typename Receiver>
  static void ConnectHandler(Sender* sender, Signal signal, Receiver* receiver,
                             void (Receiver::*handler)()) {
    QObject::connect(sender, signal, receiver,
                     [receiver, handler] { RunHandler([&] { (receiver->*handler)(); }); });
  }

  // The default error report: a modal box with the error's text.
  void ShowException(const std::exception& error);

  // Held by a command that may run for seconds (a read of millions of rooms).
  // Meanwhile the busy cursor shows, and the windows keep painting and
  // answering the window manager, which would otherwise call the program
  // "not responding"; but they take no input: keys, clicks and drops made
  // meanwhile are dropped, timers wait, and a request to close the main
  // window takes effect once the command has ended.
  class Busy {
   public:
    Busy();
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

    // Cheap enough to call for every line; lets the pending events through
    // at most every kPollMs.
    void Tick() {
      if (++ticks_ % kTicksPerLook == 0) {
        Poll();
      }
    }
    // Lets the pending events through if kPollMs have passed since the last
    // time; for work that counts its own steps.
    void Poll();

   private:
    static constexpr unsigned kTicksPerLook = marrowick::kBusyTicksPerLook;
    static constexpr int kPollMs = marrowick::kBusyPollMs;

    Application* application_;
    QElapsedTimer since_poll_;
    unsigned ticks_ = 0;
  };

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  static void RunHandler(const std::function<void()>& handler);
  void AdoptForm(std::unique_ptr<QWidget> form);
  // Whether a Busy command keeps `event` from `receiver` for now.
  bool HoldOff(QObject* receiver, QEvent* event);

  // What a handler threw, on its way to the report.
  std::exception_ptr pending_;
  std::unique_ptr<QWidget> main_form_;
  std::optional<std::string> file_argument_;
  int busy_ = 0;
  // Windows asked to close while busy, closed once the command has ended.
  std::vector<QPointer<QWidget>> held_closes_;
};
