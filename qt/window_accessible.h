// What screen readers see of the windows beyond Qt's own description. A form
// (form.h, a plain widget made a top-level window) is a frame to them, as a
// window is, so "speak the window's title" finds its caption; Qt shows one as
// a filler.
// An edit box's text reaches them whole. A Notice tells them what nothing on
// screen shows.
#pragma once

#include <QWidget>

class QLabel;
class QString;

namespace marrowick {

// Has Qt's accessibility describe every form as a frame, every edit box as
// one, and every Notice as a notification; calling again does nothing.
void InstallWindowAccessibility();

// A notification for screen readers only: no size, nothing painted, never
// focused. Tell() has them announce its text; Orca speaks a notification as
// it shows, and shows its labels' text on a braille display.
class Notice : public QWidget {
  Q_OBJECT

 public:
  explicit Notice(QWidget* window);

  // The same text again is announced again.
  void Tell(const QString& text);

 private:
  QLabel* text_;
};

// Tells screen readers what a command did where a sighted user sees it (the
// list filled), through the window's one Notice, made at the first call.
void Announce(QWidget& window, const QString& text);

}  // namespace marrowick
