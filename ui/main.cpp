#include "ui/Unit1.h"
#include "ui/application.h"
#include "ui/arguments.h"

int main(int argc, char* argv[]) {
  if (const auto answered = marrowick::AnswerBeforeStart(argc, argv)) {
    return *answered;  // --help, --version, usage errors: no display needed
  }
  Application application(argc, argv);
  if (const auto refused = application.TakeArguments(argc, argv)) {
    return *refused;
  }
  application.SetTitle(QStringLiteral("Marrowick"));
  application.CreateForm(Form1);
  return application.Run();
}
