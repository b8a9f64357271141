#include "components/window_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace marrowick {

namespace {

QAccessibleInterface* Describe(const QString& class_name, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  // Asked once for each class of the object, most derived first: answer the
  // first time or not at all.
  if (widget == nullptr || class_name != QLatin1String(object->metaObject()->className())) {
    return nullptr;
  }
  if (qobject_cast<Notice*>(object) != nullptr) {
    return new QAccessibleWidget(widget, QAccessible::Notification);
  }
  // A form is an ordinary window made straight from QWidget. Qt's own
  // windows keep their own description: dialogs and message boxes derive
  // from other classes, and menus, also made from QWidget, are popups.
  if (widget->windowType() == Qt::Window &&
      object->metaObject()->superClass() == &QWidget::staticMetaObject) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

void InstallWindowAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&Describe);
    return true;
  }();
  (void)installed;
}

Notice::Notice(QWidget* window) : QWidget(window) {
  InstallWindowAccessibility();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
  hide();
}

void Notice::Tell(const QString& text) {
  // Showing is what readers announce: hidden first, so the same text again
  // shows again.
  hide();
  setAccessibleName(text);
  show();
}

void Announce(QWidget& window, const QString& text) {
  auto* notice = window.findChild<Notice*>(QString(), Qt::FindDirectChildrenOnly);
  if (notice == nullptr) {
    notice = new Notice(&window);
  }
  notice->Tell(text);
}

}  // namespace marrowick
