#include "qt/form.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <string>

#include "qt/application.h"
#include "qt/desktop.h"
#include "qt/window_accessible.h"
#include "window_rules/scaling.h"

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
    qFatal("the stored layout: %s lacks its %s property (%s)", qPrintable(object.objectName()),
           name, QMetaType(type).name());
  }
  return value;
}

QRect Scaled(const marrowick::Scale& scale, const QRect& rect) {
  const marrowick::Rect scaled =
      scale.Apply(marrowick::Rect{rect.x(), rect.y(), rect.width(), rect.height()});
  return {scaled.left, scaled.top, scaled.width, scaled.height};
}

QFont WithPixelHeight(QFont font, int height) {
  font.setPixelSize(height);
  return font;
}

}  // namespace

Form::Form(QWidget* parent) : QWidget(parent, kFrame) {
  start_timer_.setSingleShot(true);
  connect(&start_timer_, &QTimer::timeout, this, [this] { controller_.OnTimer(); });
}

void Form::FitStoredLayout() {
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  const int dpi = qRound(screen()->logicalDotsPerInchY());
  const marrowick::Scale scale = marrowick::ComputeScale(
      dpi, Stored(*this, "fontHeight", QMetaType::Int).toInt(),
      Stored(*this, "textHeight", QMetaType::Int).toInt(),
      [this](int height) { return QFontMetricsF(WithPixelHeight(font(), height)).height(); });
  setFont(WithPixelHeight(font(), scale.font_height));
  QSize client = size();
  if (scale.Changes()) {
    client = Scaled(scale, rect()).size();
  }
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (const QVariant height = control->property("fontHeight"); height.isValid()) {
      control->setFont(WithPixelHeight(control->font(), scale.Apply(height.toInt())));
    }
    if (scale.Changes()) {
      control->setGeometry(Scaled(scale, control->geometry()));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      edit->resize(edit->width(), marrowick::EditBoxHeight(scale));
      // URLs dropped on a box are the form's business.
      edit->installEventFilter(this);
    }
  }
  setFixedSize(client);
  // The stored place is the frame's top-left corner; it is never scaled.
  move(Stored(*this, "framePosition", QMetaType::QPoint).toPoint());
}

void Form::TakeFiles(Edit& path_box, QAbstractButton& read_button) {
  read_button_ = &read_button;
  setAcceptDrops(true);
  const auto* application = qobject_cast<Application*>(QCoreApplication::instance());
  controller_.TakeFiles(path_box,
                        application != nullptr ? application->FileArgument() : std::nullopt);
}

void Form::Read(marrowick::LineList& lines) {
  controller_.Read(lines, Application::Host().Busy());
}

bool Form::event(QEvent* event) {
  if (event->type() == QEvent::Show) {
    controller_.OnShown(marrowick::WindowManagerRuns());
  }
  if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::Move) &&
      isActiveWindow()) {
    controller_.OnActivated(Placed());
  }
  return QWidget::event(event);
}

void Form::PostRead() {
  QMetaObject::invokeMethod(read_button_, &QAbstractButton::click, Qt::QueuedConnection);
}

void Form::StartTimer(int ms) {
  start_timer_.start(ms);
}

void Form::Announce(std::string_view notice) {
  marrowick::Announce(*this,
                      QString::fromUtf8(notice.data(), static_cast<qsizetype>(notice.size())));
}

bool Form::Placed() const {
  const QWindow* window = windowHandle();
  return window == nullptr || window->frameMargins().isNull() ||
         geometry().topLeft() != Stored(*this, "framePosition", QMetaType::QPoint).toPoint();
}

std::optional<QByteArray> Form::DroppedPath(const QMimeData* data) {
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

bool Form::TakeDrop(QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const std::optional<QByteArray> path = DroppedPath(drop->mimeData());
  if (!path) {
    drop->ignore();
    return false;
  }
  drop->acceptProposedAction();
  if (event->type() == QEvent::Drop) {
    controller_.OnFileDropped(path->toStdString());
  }
  return true;
}

void Form::dragEnterEvent(QDragEnterEvent* event) {
  TakeDrop(event);
}

void Form::dragMoveEvent(QDragMoveEvent* event) {
  TakeDrop(event);
}

void Form::dropEvent(QDropEvent* event) {
  TakeDrop(event);
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) &&
      static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
    // A local file is read, any other URL refused; plain text still drops
    // into the box as text.
    TakeDrop(event);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
