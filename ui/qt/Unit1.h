// The main window: a list of rooms, the path of a room-name block file and the
// button that reads it. Places, sizes, captions, fonts, the initial path and
// the tab order are stored in Unit1.ui. A file named on the command line or
// dropped on the window is read (qt/form.h).
#pragma once

#include "qt/form.h"
#include "ui_Unit1.h"

class TForm1 : public Form, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The read command: the rooms of the file named in Edit2 replace the list,
  // which is then sorted. Errors are left to the application's error report.
  void Button1Click();
};

extern TForm1* Form1;
