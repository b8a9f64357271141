#include "qt/application.h"

#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSemaphore>
#include <QSet>
#include <QStyle>
#include <QThreadPool>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "os/file.h"
#include "qt/desktop.h"
#include "qt/window_accessible.h"
#include "text/messages.h"
#include "window_rules/arguments.h"
#include "window_rules/scaling.h"

namespace {

// Runs before QApplication exists: the layout does its own fitting to the
// screen's density, so Qt must not scale it a second time.
int& PrepareEnvironment(int& argc) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // Qt 6.8 fills through a pool of its own that no API reaches, so no thread
  // of it can be kept (see KeepPaintThreads): there the fills stay on the
  // window's thread, which can't be missing.
  qputenv("QT_NO_GUI_THREADPOOL", "1");
  marrowick::ChoosePlatform();
  return argc;
}

// Qt's own scaling is off, so the box's stop icon is sized here, with the
// text: 32 pixels at 96 dpi, the classic message-box icon, scaled to the
// screen's density.
void FitIconToScreen(QMessageBox& box) {
  constexpr int kStoredIconSize = 32;
  QStyle* style = box.style();
  const int dpi = qRound(box.screen()->logicalDotsPerInchY());
  const int size = marrowick::MulDiv(kStoredIconSize, dpi, marrowick::kStoredDpi);
  QPixmap icon =
      style->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, &box).pixmap(QSize(size, size));
  if (icon.width() != size) {  // an icon never grows past its largest picture
    icon = icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // The box's one picture is its icon; setIconPixmap() would forget that the
  // box is a critical one, which screen readers announce.
  for (auto* label : box.findChildren<QLabel*>()) {
    if (!label->pixmap().isNull()) {
      label->setPixmap(icon);
      label->setFixedSize(icon.size());
    }
  }
}

// Qt's raster engine shares large fills out to a thread pool and waits for
// them. A pool thread that can't be started (at an address-space limit, where
// its stack doesn't fit) never runs its share, and the window waits for ever.
// So the pool keeps a few threads, started now while there is room, and never
// lets them go: no fill needs a new one later, whatever the core count.
// Qt 6.4 fills through the global pool; some later versions through one of
// the application's own, made at its first fill.
constexpr int kPaintThreads = 2;

void KeepThreads(QThreadPool& pool) {
  pool.setExpiryTimeout(-1);
  pool.setMaxThreadCount(kPaintThreads);
  // Each thread holds its first task until all have one, so none is shared.
  auto started = std::make_shared<QSemaphore>();
  auto go = std::make_shared<QSemaphore>();
  for (int i = 0; i < kPaintThreads; ++i) {
    pool.start([started, go] {
      // A thread's first allocation may reserve it an arena of address
      // space: better now than after a limit is reached.
      QByteArray(64, '\0').detach();
      started->release();
      go->acquire();
    });
  }
  // A thread that failed to start never arrives: the others are let go.
  constexpr int kStartWithinMs = 5000;
  started->tryAcquire(kPaintThreads, kStartWithinMs);
  go->release(kPaintThreads);
}

void KeepPaintThreads(QApplication& application) {
  KeepThreads(*QThreadPool::globalInstance());
  // A fill large enough to be shared out makes the pool the engine uses.
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 256, 256);
  gradient.setColorAt(0, Qt::black);
  gradient.setColorAt(1, Qt::white);
  painter.fillRect(image.rect(), gradient);
  painter.end();
  for (QThreadPool* pool : application.findChildren<QThreadPool*>(Qt::FindDirectChildrenOnly)) {
    KeepThreads(*pool);
  }
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(PrepareEnvironment(argc), argv) {
  // The icon lives in a static library: its resources need a nudge to link.
  Q_INIT_RESOURCE(marrowick);
  setWindowIcon(QIcon(QStringLiteral(":/marrowick.svg")));
  // Ties the windows to the installed desktop entry (the Wayland app id).
  setDesktopFileName(QStringLiteral("org.example.Marrowick"));
  marrowick::InstallWindowAccessibility();
  KeepPaintThreads(*this);
}

void Application::SetTitle(const QString& title) {
  // Not the display name: Qt would append that to every window caption.
  setApplicationName(title);
}

void Application::AdoptForm(std::unique_ptr<QWidget> form) {
  form->setWindowIconText(Title());
  main_form_ = std::move(form);
}

std::optional<int> Application::RefuseWithoutDisplay(int argc, const char* const* argv) {
  const std::optional<std::string> missing = marrowick::MissingDisplay(argc, argv);
  if (!missing) {
    return std::nullopt;
  }
  // Qt's options that take a value, and those that don't, as QApplication
  // reads them.
  static const QSet<QByteArray> kWithValue{"-platform",
                                           "-platformpluginpath",
                                           "-platformtheme",
                                           "-plugin",
                                           "-qwindowgeometry",
                                           "-qwindowtitle",
                                           "-qwindowicon",
                                           "-display",
                                           "-geometry",
                                           "-style",
                                           "-stylesheet",
                                           "-session",
                                           "-qmljsdebugger",
                                           "-name",
                                           "-title"};
  static const QSet<QByteArray> kAlone{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
  std::vector<const char*> words{argc > 0 ? argv[0] : "marrowick"};
  for (int i = 1; i < argc; ++i) {
    const QByteArray word(argv[i]);
    if (word == "--") {
      words.insert(words.end(), argv + i, argv + argc);
      break;
    }
    if (kWithValue.contains(word) && i + 1 < argc) {
      ++i;
    } else if (!kAlone.contains(word)) {
      words.push_back(argv[i]);
    }
  }
  const marrowick::CommandLine request =
      marrowick::ParseCommandLine(static_cast<int>(words.size()), words.data());
  if (request.kind != marrowick::CommandLine::Kind::kRun) {
    return marrowick::AnswerCommandLine(request, kToolkit);
  }
  marrowick::WriteAll(
      marrowick::Stream::kError,
      marrowick::FormatMessage(marrowick::Message::kWindowCannotStart, *missing) + "\n");
  return 1;
}

std::optional<int> Application::TakeArguments(int argc, const char* const* argv) {
  return marrowick::TakeCommandLine(argc, argv, kToolkit, file_argument_);
}

int Application::Run() {
  if (main_form_) {
    main_form_->winId();  // the native window, for the hints to go on
    marrowick::ApplyFrameHints(*main_form_);
    main_form_->show();
  }
  return exec();
}

void Application::ShowBusy(bool busy) {
  if (busy) {
    setOverrideCursor(Qt::WaitCursor);
  } else {
    restoreOverrideCursor();
  }
}

void Application::LetEventsThrough() {
  // Input is held off in notify() while busy.
  processEvents();
}

void Application::EndNow() {
  for (QWidget* window : topLevelWidgets()) {
    window->hide();
  }
  // The windows go at once, not when the display notices the program gone.
  sync();
  std::fflush(nullptr);
  // No destructor runs: one would wait for the thread that waits on the file
  // system.
  std::_Exit(0);
}

marrowick::CommandHost& Application::Host() {
  if (auto* application = qobject_cast<Application*>(instance())) {
    return *application;
  }
  return marrowick::DirectHost();
}

bool Application::HoldOff(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::Timer:
      // A held timer stays due and fires once the command is done.
      return true;
    case QEvent::Close:
      // Taken at the widget, where the platform window hands the request on;
      // the main form's close ends the program (a menu's only hides it).
      if (main_form_ != nullptr && receiver == main_form_.get()) {
        busy_.EndForClose();
      }
      return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return event->isInputEvent();
  }
}

void Application::Handle(const std::function<void()>& handler) {
  auto* application = qobject_cast<Application*>(instance());
  if (application == nullptr) {
    handler();
    return;
  }
  try {
    handler();
  } catch (...) {
    // Not handled here: held until Qt's frames are behind us.
    application->pending_ = std::current_exception();
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  if (busy_.IsBusy() && HoldOff(receiver, event)) {
    return true;
  }
  // The program's one catch: whatever escapes an event handler is shown here,
  // and the program carries on.
  try {
    const bool handled = QApplication::notify(receiver, event);
    if (pending_) {
      std::rethrow_exception(std::exchange(pending_, nullptr));
    }
    return handled;
  } catch (const std::exception& error) {
    ShowException(error);
  }
  return false;
}

void Application::ShowException(const std::exception& error) {
  const std::string shown = marrowick::ReportText(error);
  const QPointer<QWidget> active = activeWindow();
  // The text holds file names as the file system's 8-bit bytes.
  QMessageBox box(QMessageBox::Critical, Title(),
                  QFile::decodeName(QByteArray(shown.data(), static_cast<qsizetype>(shown.size()))),
                  QMessageBox::Ok, active);
  // As a desktop's own message boxes: no icon on the button.
  box.button(QMessageBox::Ok)->setIcon(QIcon());
  FitIconToScreen(box);
  box.exec();
  // The window that was active carries on, with its focus where it was.
  if (active) {
    active->activateWindow();
  }
}
