// A form: a top-level window of the program, laid out from its stored layout
// and fitted to the screen's density (window_rules/scaling.h), with a caption
// and a close button only. The layout keeps, as dynamic properties, the
// frame's place (framePosition, never scaled), the font and text heights it
// was made with (fontHeight, textHeight) and each control's own font height.
//
// A file comes to a form from the command line or by a drop anywhere on it:
// its name goes into the form's path box, and the form's read button is
// pressed once the event at hand is done with; the command line's at the
// moment window_rules/start_read.h says.
#pragma once

#include <QByteArray>
#include <QWidget>
#include <optional>

#include "qt/controls.h"
#include "window_rules/start_read.h"

class QAbstractButton;
class QMimeData;

class Form : public QWidget {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);

 protected:
  // Once the layout is set up: fits it to the screen and places the frame.
  void FitStoredLayout();
  // Where files named on the command line or dropped go.
  void TakeFiles(Edit& path_box, QAbstractButton& read_button);

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The path a drop carries: its first URL, when that is a local file.
  static std::optional<QByteArray> DroppedPath(const QMimeData* data);
  // Takes a drop on the form or an edit box: true when it was a file's.
  bool TakeDrop(QEvent* event);
  void ReadSoon();
  // Whether Qt knows where the manager put the window: some managers (kwin)
  // activate a new window just before they say where its frame put it, and
  // the client is then still where the frame was asked to go.
  bool Placed() const;
  void Take(marrowick::StartRead::Step step);

  marrowick::StartRead start_read_{false};
  Edit* path_box_ = nullptr;
  QAbstractButton* read_button_ = nullptr;
};
