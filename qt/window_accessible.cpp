#include "qt/window_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include "qt/form.h"

namespace marrowick {

namespace {

// A single-line edit box. Qt's own description reports its text in attribute
// runs that are all empty, and Orca, which joins the runs to split the text
// by language, drops the last character: "Path text. /home/ann/rooms.sr
// selected." This one reports the text as one run, and is otherwise what
// Qt's is.
class EditBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
 public:
  explicit EditBoxAccessible(QLineEdit* edit)
      : QAccessibleWidget(edit, QAccessible::EditableText) {}

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) {
      return Edit()->displayText();
    }
    return QAccessibleWidget::text(type);
  }
  void setText(QAccessible::Text type, const QString& text) override {
    if (type == QAccessible::Value) {
      Edit()->setText(text);
    } else {
      QAccessibleWidget::setText(type, text);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !Edit()->isReadOnly();
    state.readOnly = Edit()->isReadOnly();
    state.selectableText = true;
    state.passwordEdit = Edit()->echoMode() != QLineEdit::Normal;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && Edit()->hasSelectedText()) {
      *start = Edit()->selectionStart();
      *end = Edit()->selectionEnd();
    }
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) {
      Edit()->deselect();
    }
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) {
      Edit()->setSelection(start, end - start);
    }
  }
  int cursorPosition() const override { return Edit()->cursorPosition(); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
  QString text(int start, int end) const override {
    return Edit()->displayText().mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Edit()->displayText().size()); }
  QRect characterRect(int offset) const override {
    // From where the cursor is drawn, which takes the text's scrolling in.
    const QString shown = Edit()->displayText();
    const QFontMetrics metrics = Edit()->fontMetrics();
    const QRect cursor = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int x = cursor.x() + metrics.horizontalAdvance(shown.left(offset)) -
                  metrics.horizontalAdvance(shown.left(Edit()->cursorPosition()));
    const int width = offset < shown.size() ? metrics.horizontalAdvance(shown.at(offset)) : 0;
    return {Edit()->mapToGlobal(QPoint(x, cursor.y())), QSize(width, cursor.height())};
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int) override { Edit()->setCursorPosition(start); }
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    QString changed = Edit()->text();
    changed.replace(start, end - start, text);
    Edit()->setText(changed);
  }

 private:
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
};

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
  if (auto* edit = qobject_cast<QLineEdit*>(object)) {
    return new EditBoxAccessible(edit);
  }
  // Qt's own windows (dialogs, message boxes, menus) keep their own
  // description.
  if (widget->windowType() == Qt::Window && qobject_cast<Form*>(object) != nullptr) {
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

Notice::Notice(QWidget* window) : QWidget(window), text_(new QLabel(this)) {
  InstallWindowAccessibility();
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(0, 0, 0, 0);
  text_->setGeometry(0, 0, 0, 0);
  hide();
}

void Notice::Tell(const QString& text) {
  // Showing is what readers announce: hidden first, so the same text again
  // shows again. The text is a label's, not the notice's name: Orca speaks
  // the name and the labels, and shows only the labels in braille.
  hide();
  text_->setText(text);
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
