#include "qt/controls.h"

#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>

#include "qt/application.h"
#include "window_rules/button_keys.h"

namespace {

marrowick::Key KeyOf(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return marrowick::Key::kEnter;
    case Qt::Key_Right:
      return marrowick::Key::kRight;
    case Qt::Key_Down:
      return marrowick::Key::kDown;
    case Qt::Key_Left:
      return marrowick::Key::kLeft;
    case Qt::Key_Up:
      return marrowick::Key::kUp;
    default:
      return marrowick::Key::kOther;
  }
}

}  // namespace

Button::Button(QWidget* parent) : QPushButton(parent) {
  const auto click = [this] {
    if (OnClick) {
      OnClick();
    }
  };
  Application::ConnectHandler(this, &QPushButton::clicked, click);
}

void Button::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers held = event->modifiers();
  switch (marrowick::ButtonKey(
      KeyOf(event->key()), {held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier),
                            held.testFlag(Qt::AltModifier)})) {
    case marrowick::ButtonKeyAction::kClick:
      // A plain widget's button takes no Enter of its own.
      click();
      return;
    case marrowick::ButtonKeyAction::kFocusNext:
      focusNextPrevChild(true);
      return;
    case marrowick::ButtonKeyAction::kFocusPrevious:
      focusNextPrevChild(false);
      return;
    case marrowick::ButtonKeyAction::kNone:
      break;
  }
  QPushButton::keyPressEvent(event);
}

Edit::Edit(QWidget* parent) : QLineEdit(parent) {}

void Edit::SetPath(const QByteArray& path) {
  given_path_ = path;
  shown_path_ = QFile::decodeName(path);
  setText(shown_path_);
}

QByteArray Edit::Path() const {
  const QString shown = text();
  return !shown_path_.isNull() && shown == shown_path_ ? given_path_ : QFile::encodeName(shown);
}

void Edit::focusInEvent(QFocusEvent* event) {
  const Qt::FocusReason reason = event->reason();
  if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
      reason != Qt::ShortcutFocusReason) {
    QLineEdit::focusInEvent(event);
    return;
  }
  // Qt selects the whole text inside the focus event, before it tells screen
  // readers of the focus, and they read the path twice: as newly selected,
  // then as the box. Selected once they know of the focus, it is read once.
  QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
  QLineEdit::focusInEvent(&plain);
  QMetaObject::invokeMethod(this, &QLineEdit::selectAll, Qt::QueuedConnection);
}
