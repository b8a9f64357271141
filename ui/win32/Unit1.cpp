#include "ui/win32/Unit1.h"

#include <string>

#include "win32/announce.h"
#include "win32/application.h"
#include "win32/stored_form.h"
#include "window_rules/read_command.h"

TForm1* Form1 = nullptr;

namespace {

using marrowick::win32::StoredForm;
// kStoredTForm1, made from Unit1.ui at build time.
#include "unit1_layout.inc"

}  // namespace

TForm1::TForm1() {
  CreateFromLayout(L"TForm1", kStoredTForm1,
                   {{"Button1", &Button1}, {"Edit2", &Edit2}, {"ListBox1", &ListBox1}});
  TakeFiles(Edit2, Button1);
  Button1.OnClick = [this] { Button1Click(); };
}

void TForm1::Button1Click() {
  const std::string notice = marrowick::ReadRooms(files_, Edit2.Text(), ListBox1.Lines(),
                                                  Application::Instance().BusyState());
  // A sighted user sees the list change; a screen reader is told.
  marrowick::win32::Announce(Handle(), notice);
}
