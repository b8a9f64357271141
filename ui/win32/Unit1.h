// The main window on Windows: a list of rooms, the path of a room-name block
// file and the button that reads it. Places, sizes, captions, fonts, the
// initial path and the tab order come from Unit1.ui, as the Qt window's do. A
// file named on the command line or dropped on the window is read
// (win32/form.h).
#pragma once

#include "win32/controls.h"
#include "win32/form.h"
#include "win32/listbox.h"

class TForm1 : public Form {
 public:
  TForm1();

  // The read command: the rooms of the file named in Edit2 replace the list,
  // which is then sorted. Errors are left to the application's error report.
  void Button1Click();

  Button Button1;
  Edit Edit2;
  ListBox ListBox1;
};

extern TForm1* Form1;
