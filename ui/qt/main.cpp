/*
 * Takes the Qt program through its start-up checks, then creates and runs its form.
 */
#include "qt/application.h"
#include "ui/qt/Unit1.h"

int main(int argc, char* argv[]) {
  if (const auto answered = marrowick::AnswerBeforeStart(argc, argv, Application::kToolkit)) {
    return *answered;  // --help, --version, usage errors: no display needed
  }
  // Must come before Application is constructed: Qt aborts the process when it finds no display to
  // connect to.
  if (const auto refused = Application::RefuseWithoutDisplay(argc, argv)) {
    return *refused;
  }
  Application application(argc, argv);
  if (const auto refused = application.TakeArguments(argc, argv)) {
    return *refused;
  }
  application.SetTitle(QStringLiteral("Marrowick"));
  application.CreateForm(Form1);
  return application.Run();
}
