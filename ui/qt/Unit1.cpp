#include "ui/qt/Unit1.h"

#include <string>
#include <string_view>

#include "qt/application.h"
#include "qt/window_accessible.h"
#include "window_rules/read_command.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : Form(parent) {
  setupUi(this);
  FitStoredLayout();
  TakeFiles(*Edit2, *Button1);
  Button1->OnClick = [this] { Button1Click(); };
  // Focus on the button when the window first becomes active, so Enter or
  // Space reads the initial path at once.
  Button1->setFocus();
}

void TForm1::Button1Click() {
  const QByteArray path = Edit2->Path();
  const std::string notice = marrowick::ReadRooms(
      files_, std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
      ListBox1->Lines(), qobject_cast<Application*>(QCoreApplication::instance())->BusyState());
  // A sighted user sees the list change; a screen reader is told.
  marrowick::Announce(*this, QString::fromStdString(notice));
}
