// A form: a top-level window of the program, laid out from its stored layout
// and fitted to the screen's density (window_rules/scaling.h), with a caption
// and a close button only. The layout keeps, as dynamic properties, the
// frame's place (framePosition, never scaled), the font and text heights it
// was made with (fontHeight, textHeight) and each control's own font height.
//
// A file comes to a form from the command line or by a drop anywhere on it,
// and the form reads it, as the shared form controller says
// (window_rules/form_controller.h); this form maps its events onto it.
#pragma once

#include <QByteArray>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "listcore/line_list.h"
#include "qt/controls.h"
#include "window_rules/form_controller.h"

class QAbstractButton;
class QMimeData;

class Form : public QWidget, private marrowick::FormView {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);

 protected:
  // Once the layout is set up: fits it to the screen and places the frame.
  void FitStoredLayout();
  // Where files named on the command line or dropped go.
  void TakeFiles(Edit& path_box, QAbstractButton& read_button);
  // The read command, into `lines`.
  void Read(marrowick::LineList& lines);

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
  // Whether Qt knows where the manager put the window: some managers (kwin)
  // activate a new window just before they say where its frame put it, and
  // the client is then still where the frame was asked to go.
  bool Placed() const;

  // The controller's view.
  void PostRead() override;
  void StartTimer(int ms) override;
  void Announce(std::string_view notice) override;

  marrowick::FormController controller_{*this};
  QTimer start_timer_;
  QAbstractButton* read_button_ = nullptr;
};
