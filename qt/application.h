// The application object: sets the program up, creates its main window, runs
// the event loop and owns the one report of errors that escape an event
// handler. Event handlers never catch errors themselves.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "window_rules/arguments.h"
#include "window_rules/busy.h"
#include "window_rules/form_controller.h"

class Application : public QApplication,
                    public marrowick::CommandHost,
                    private marrowick::BusyToolkit {
  Q_OBJECT

 public:
  // Qt's own options, taken out of the command line by the constructor.
  static constexpr marrowick::Toolkit kToolkit{
      true, "Qt's own options (-platform NAME and the like) are accepted as well."};

  Application(int& argc, char** argv);

  // The program's name: the caption of every error box, the window class and
  // icon name the desktop shows; not the main window's caption.
  void SetTitle(const QString& title);

  // Creates the main window, the program's only one; closing it ends the
  // program.
  template <typename MainForm>
  void CreateForm(MainForm*& reference) {
    AdoptForm(marrowick::MakeMainForm(reference));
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
                     [receiver, handler] { Handle([&] { (receiver->*handler)(); }); });
  }
  // The same for a handler that is a function object, living as long as the
  // sender.
  template <typename Sender, typename Signal, typename Handler>
  static void ConnectHandler(Sender* sender, Signal signal, Handler handler) {
    QObject::connect(sender, signal, sender, [handler] { Handle(handler); });
  }

  // Runs an event handler: what it throws is carried past Qt's frames to the
  // report, as for ConnectHandler.
  static void Handle(const std::function<void()>& handler);
  // The default error report: a modal box with the error's text.
  void ShowException(const std::exception& error);

  // The busy state the read command holds (window_rules/busy.h): the busy
  // cursor, and no input taken meanwhile.
  marrowick::BusyState& Busy() override { return busy_; }
  void Report(const std::function<void()>& command) override { Handle(command); }
  // The running Application; under another QApplication (a test's), the
  // shared layer's direct host.
  static marrowick::CommandHost& Host();

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  void AdoptForm(std::unique_ptr<QWidget> form);
  QString Title() const { return applicationName(); }
  // Whether a busy command keeps `event` from `receiver` for now.
  bool HoldOff(QObject* receiver, QEvent* event);
  void ShowBusy(bool busy) override;
  void LetEventsThrough() override;
  void EndNow() override;

  // What a handler threw, on its way to the report.
  std::exception_ptr pending_;
  std::unique_ptr<QWidget> main_form_;
  std::optional<std::string> file_argument_;
  marrowick::BusyState busy_{*this};
};
