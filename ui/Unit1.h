// The main window: a list of rooms, the path of a room-name block file and the
// button that reads it. Places, sizes, captions, fonts, the initial path and
// the tab order are stored in Unit1.ui.
#pragma once

#include <QWidget>

#include "ui_Unit1.h"

class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The read command: the rooms of the file named in Edit2 replace the list,
  // which is then sorted. Errors are left to the application's error report.
  void Button1Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitToScreen();
};

extern TForm1* Form1;
