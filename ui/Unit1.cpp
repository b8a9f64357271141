#include "ui/Unit1.h"

#include <QDropEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <optional>
#include <string>

#include "components/application.h"
#include "components/desktop.h"
#include "components/window_accessible.h"
#include "window_rules/button_keys.h"
#include "window_rules/read_command.h"
#include "window_rules/scaling.h"

TForm1* Form1 = nullptr;

namespace {

// A caption with a close button only, no minimise, maximise or sizing frame.
// An ordinary top-level window, not a tool window: desktops treat a tool
// window as a helper palette, with no task-bar entry and no Alt+Tab. The
// desktop may still minimise it; desktop.h has the hints that allow it.
constexpr Qt::WindowFlags kFrame = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// A value the stored layout keeps as a dynamic property. A layout that lost
// one is a build mistake: better to stop at start than to lay the window out
// with zeros.
QVariant Stored(const QObject& object, const char* name, QMetaType::Type type) {
  QVariant value = object.property(name);
  if (value.metaType().id() != type) {
    qFatal("Unit1.ui: %s lacks its %s property (%s)", qPrintable(object.objectName()), name,
           QMetaType(type).name());
  }
  return value;
}

QRect Scaled(const marrowick::Scale& scale, const QRect& rect) {
  const marrowick::Rect scaled =
      scale.Apply(marrowick::Rect{rect.x(), rect.y(), rect.width(), rect.height()});
  return {scaled.left, scaled.top, scaled.width, scaled.height};
}

marrowick::Key ButtonKeyOf(int key) {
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

QFont WithPixelHeight(QFont font, int height) {
  font.setPixelSize(height);
  return font;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent, kFrame) {
  setupUi(this);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  FitToScreen();
  // The stored place is the frame's top-left corner; it is never scaled.
  move(Stored(*this, "framePosition", QMetaType::QPoint).toPoint());

  Application::ConnectHandler(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  Button1->installEventFilter(this);
  // A file dropped anywhere is read; the edit box would take its name as
  // text, so its drops go through the filter first.
  setAcceptDrops(true);
  Edit2->installEventFilter(this);
  if (const auto* application = qobject_cast<Application*>(QCoreApplication::instance())) {
    if (const std::optional<std::string>& file = application->FileArgument()) {
      SetPath(QByteArray::fromStdString(*file));
      read_when_active_ = true;
    }
  }
  // Focus on the button when the window first becomes active, so Enter or
  // Space reads the initial path at once.
  Button1->setFocus();
}

void TForm1::FitToScreen() {
  const int dpi = qRound(screen()->logicalDotsPerInchY());
  const marrowick::Scale scale = marrowick::ComputeScale(
      dpi, Stored(*this, "fontHeight", QMetaType::Int).toInt(),
      Stored(*this, "textHeight", QMetaType::Int).toInt(),
      [this](int height) { return QFontMetricsF(WithPixelHeight(font(), height)).height(); });

  setFont(WithPixelHeight(font(), scale.font_height));
  ListBox1->setFont(WithPixelHeight(
      ListBox1->font(), scale.Apply(Stored(*ListBox1, "fontHeight", QMetaType::Int).toInt())));
  QSize client = size();
  if (scale.Changes()) {
    client = Scaled(scale, rect()).size();
    for (QWidget* control : {static_cast<QWidget*>(ListBox1), static_cast<QWidget*>(Edit2),
                             static_cast<QWidget*>(Button1)}) {
      control->setGeometry(Scaled(scale, control->geometry()));
    }
  }
  Edit2->resize(Edit2->width(), marrowick::EditBoxHeight(scale));
  setFixedSize(client);
}

void TForm1::SetPath(const QByteArray& path) {
  given_path_ = path;
  shown_path_ = QFile::decodeName(path);
  Edit2->setText(shown_path_);
}

QByteArray TForm1::Path() const {
  const QString text = Edit2->text();
  return !shown_path_.isNull() && text == shown_path_ ? given_path_ : QFile::encodeName(text);
}

void TForm1::Button1Click() {
  auto& application = *qobject_cast<Application*>(QCoreApplication::instance());
  const QByteArray path = Path();
  const std::string notice = marrowick::ReadRooms(
      files_, std::string_view(path.constData(), static_cast<std::size_t>(path.size())),
      ListBox1->Lines(), application.BusyState());
  // A sighted user sees the list change; a screen reader is told.
  marrowick::Announce(*this, QString::fromStdString(notice));
}

bool TForm1::event(QEvent* event) {
  if (read_when_active_ && event->type() == QEvent::Show && !waiting_for_activation_) {
    // Without a window manager nothing activates the window: FILE is read
    // once it shows. With one, activation is waited for, but not for ever.
    waiting_for_activation_ = true;
    if (!marrowick::WindowManagerRuns()) {
      ReadAtStart();
    } else {
      constexpr int kActivationWaitMs = 3000;
      QTimer::singleShot(kActivationWaitMs, this, &TForm1::ReadAtStart);
    }
  }
  if (read_when_active_ &&
      (event->type() == QEvent::WindowActivate || event->type() == QEvent::Move) &&
      isActiveWindow()) {
    if (Placed()) {
      ReadAtStart();
    } else if (!waiting_for_place_) {
      // A manager may never say more: then the box goes where Qt has us.
      waiting_for_place_ = true;
      constexpr int kPlaceWaitMs = 500;
      QTimer::singleShot(kPlaceWaitMs, this, &TForm1::ReadAtStart);
    }
  }
  return QWidget::event(event);
}

bool TForm1::Placed() const {
  const QWindow* window = windowHandle();
  return window == nullptr || window->frameMargins().isNull() ||
         geometry().topLeft() != Stored(*this, "framePosition", QMetaType::QPoint).toPoint();
}

void TForm1::ReadAtStart() {
  if (read_when_active_) {
    read_when_active_ = false;
    ClickSoon();
  }
}

void TForm1::ClickSoon() {
  // Queued: a drop must be finished for the program it came from, and an
  // error box must not open inside the activation or the drop.
  QMetaObject::invokeMethod(Button1, &QPushButton::click, Qt::QueuedConnection);
}

std::optional<QByteArray> TForm1::DroppedPath(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
    return std::nullopt;
  }
  const QUrl first = data->urls().constFirst();
  if (!first.isLocalFile()) {
    return std::nullopt;
  }
  // From the URL's own escapes, not from toLocalFile(), which turns bytes
  // that aren't UTF-8 into U+FFFD.
  return QByteArray::fromPercentEncoding(first.path(QUrl::FullyEncoded).toLatin1());
}

bool TForm1::TakeDrop(QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const std::optional<QByteArray> path = DroppedPath(drop->mimeData());
  if (!path) {
    drop->ignore();
    return false;
  }
  drop->acceptProposedAction();
  if (event->type() == QEvent::Drop) {
    SetPath(*path);
    ClickSoon();
  }
  return true;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  TakeDrop(event);
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  TakeDrop(event);
}

void TForm1::dropEvent(QDropEvent* event) {
  TakeDrop(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit2 && (event->type() == QEvent::DragEnter ||
                           event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
    // URLs are the window's business: a local file is read, anything else
    // refused. Plain text still drops into the box as text.
    if (static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
      TakeDrop(event);
      return true;
    }
    return false;
  }
  if (watched == Edit2 && event->type() == QEvent::FocusIn) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason) {
      // Entered from the keyboard, the box selects its whole text. Qt does
      // that inside the focus event, before it tells screen readers of the
      // focus, and they read the path twice: as newly selected, then as the
      // box. Selected once they know of the focus, it is read once.
      QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
      QCoreApplication::sendEvent(Edit2, &plain);
      QMetaObject::invokeMethod(Edit2, &QLineEdit::selectAll, Qt::QueuedConnection);
      return true;
    }
    return false;
  }
  if (watched == Button1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers held = key->modifiers();
    switch (marrowick::ButtonKey(ButtonKeyOf(key->key()), {held.testFlag(Qt::ShiftModifier),
                                                           held.testFlag(Qt::ControlModifier),
                                                           held.testFlag(Qt::AltModifier)})) {
      case marrowick::ButtonKeyAction::kClick:
        // A plain widget's button takes no Enter of its own.
        Button1->click();
        return true;
      case marrowick::ButtonKeyAction::kFocusNext:
        focusNextPrevChild(true);
        return true;
      case marrowick::ButtonKeyAction::kFocusPrevious:
        focusNextPrevChild(false);
        return true;
      case marrowick::ButtonKeyAction::kNone:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
