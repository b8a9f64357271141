#include "ui/application.h"

#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <new>
#include <utility>

#include "roomnames/messages.h"

namespace {

// Runs before QApplication exists: the layout does its own fitting to the
// screen's density, so Qt must not scale it a second time.
int& PrepareEnvironment(int& argc) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  return argc;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(PrepareEnvironment(argc), argv) {
  // The icon lives in a static library: its resources need a nudge to link.
  Q_INIT_RESOURCE(marrowick);
  setWindowIcon(QIcon(QStringLiteral(":/marrowick.svg")));
  // Ties the windows to the installed desktop entry (the Wayland app id).
  setDesktopFileName(QStringLiteral("org.example.Marrowick"));
}

void Application::SetTitle(const QString& title) {
  // Not the display name: Qt would append that to every window caption.
  setApplicationName(title);
}

void Application::AdoptForm(std::unique_ptr<QWidget> form) {
  form->setWindowIconText(Title());
  if (!main_form_) {
    // A tool window doesn't count for Qt's quit-on-last-window rule, so
    // closing the main window ends the loop here.
    form->installEventFilter(this);
    main_form_ = std::move(form);
  } else {
    other_forms_.push_back(std::move(form));
  }
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
  if (watched == main_form_.get() && event->type() == QEvent::Close) {
    // Once the close has gone through: a window may still refuse it.
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (main_form_ && !main_form_->isVisible()) {
            quit();
          }
        },
        Qt::QueuedConnection);
  }
  return QApplication::eventFilter(watched, event);
}

int Application::Run() {
  if (main_form_) {
    main_form_->show();
  }
  return exec();
}

void Application::RunHandler(const std::function<void()>& handler) {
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
  if (const auto* known = dynamic_cast<const roomnames::Error*>(&error)) {
    ShowError(known->text());
  } else if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    ShowError(roomnames::FormatMessage(roomnames::Message::kOutOfMemory));
  } else {
    ShowError(error.what());
  }
}

void Application::ShowError(std::string_view text) {
  const std::string shown = roomnames::WithFullStop(text);
  const QPointer<QWidget> active = activeWindow();
  // The text holds file names as the file system's 8-bit bytes.
  QMessageBox box(QMessageBox::Critical, Title(),
                  QFile::decodeName(QByteArray(shown.data(), static_cast<qsizetype>(shown.size()))),
                  QMessageBox::Ok, active);
  box.exec();
  // The window that was active carries on, with its focus where it was.
  if (active) {
    active->activateWindow();
  }
}
