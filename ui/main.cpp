#include "ui/Unit1.h"
#include "ui/application.h"

int main(int argc, char* argv[]) {
  Application application(argc, argv);
  application.SetTitle(QStringLiteral("Marrowick"));
  application.CreateForm(Form1);
  return application.Run();
}
