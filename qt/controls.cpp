#include "qt/controls.h"

#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>

#include "qt/application.h"
#include "qt/keys.h"

Button::Button(QWidget* parent) : QPushButton(parent) {
  const auto click = [this] {
    if (OnClick) {
      OnClick();
    }
  };
  Application::ConnectHandler(this, &QPushButton::clicked, click);
}

void Button::keyPressEvent(QKeyEvent* event) {
  // A plain widget's button takes no Enter of its own.
  if (!marrowick::OnButtonKey(marrowick::qt::KeyOf(event->key()),
                              marrowick::qt::HeldOf(event->modifiers()), *this)) {
    QPushButton::keyPressEvent(event);
  }
}

Edit::Edit(QWidget* parent) : QLineEdit(parent) {}

void Edit::SetPath(std::string_view path) {
  given_path_ = QByteArray(path.data(), static_cast<qsizetype>(path.size()));
  shown_path_ = QFile::decodeName(given_path_);
  setText(shown_path_);
}

std::string Edit::Path() const {
  const QString shown = text();
  return (!shown_path_.isNull() && shown == shown_path_ ? given_path_ : QFile::encodeName(shown))
      .toStdString();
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
