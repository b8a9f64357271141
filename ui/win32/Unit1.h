// The main window on Windows: a list of rooms, the path of a room-name block
// file and the button that reads it. Places, sizes, captions, fonts, the
// initial path and the tab order come from Unit1.ui, as the Qt window's do. A
// file named on the command line is read when the window first becomes
// active, or shortly after it shows if nothing activates it; a file dropped on
// the window is read at once.
#pragma once

#include "win32/windows_api.h"

#include "roomnames/file_worker.h"
#include "win32/controls.h"
#include "win32/form.h"
#include "win32/listbox.h"

class TForm1 : public marrowick::win32::Form {
 public:
  TForm1();
  ~TForm1() override;

  // The read command: the rooms of the file named in Edit2 replace the list,
  // which is then sorted. Errors are left to the application's error report.
  void Button1Click();

  Button Button1;
  Edit Edit2;
  ListBox ListBox1;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool PreviewMessage(const MSG& message) override;

 private:
  // Runs the read command as a press of the button would, once the message
  // at hand is done with.
  void ClickSoon();
  // The read of a FILE named on the command line, once the window is active
  // or has waited long enough for that.
  void ReadAtStart();
  void MoveFocus(bool forward);

  HFONT font_ = nullptr;
  HFONT list_font_ = nullptr;
  // Opens and reads the files: a slow share holds it up, not the window.
  marrowick::FileWorker files_;
  bool read_when_active_ = false;
};

extern TForm1* Form1;
