/*
 * Builds the main window from its stored layout and routes the button's click to Read.
 */
#include "ui/win32/Unit1.h"

#include "win32/stored_form.h"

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
  // Capturing this works because the button is a member and is destroyed with the form.
  Button1.OnClick = [this] { Button1Click(); };
}

void TForm1::Button1Click() {
  Read(ListBox1.Lines());
}
