// The main window: a list of rooms, the path of a room-name block file and the
// button that reads it. Places, sizes, captions, fonts, the initial path and
// the tab order are stored in Unit1.ui. A file named on the command line is
// read when the window first becomes active and placed, or once it shows
// where nothing activates it; a file dropped on the window is read at once.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QMimeData;

#include "roomnames/file_worker.h"
#include "ui_Unit1.h"

class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The read command: the rooms of the file named in Edit2 replace the list,
  // which is then sorted. Errors are left to the application's error report.
  void Button1Click();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FitToScreen();
  // The path a drop carries, as the file system's bytes: its first URL, when
  // that is a local file.
  static std::optional<QByteArray> DroppedPath(const QMimeData* data);
  // Puts a path given as bytes (FILE, a drop) into the edit box. A name that
  // is not UTF-8 can't be shown as it is: the bytes are kept, and read for as
  // long as the text shown for them stays.
  void SetPath(const QByteArray& path);
  // The path to read: the edit box's text as the file system's bytes.
  QByteArray Path() const;
  // Takes a drop on the window or the edit box: true when it was a file's.
  bool TakeDrop(QEvent* event);
  // Runs the read command as a press of the button would, once the event
  // at hand is done with.
  void ClickSoon();
  // Whether Qt knows where the manager put the window: its error box is
  // placed from that, and some managers (kwin) activate a new window just
  // before they say where its frame put it. The client is then still where
  // the frame was asked to go.
  bool Placed() const;
  // The read of a FILE named on the command line, once the window is active
  // and placed.
  void ReadAtStart();

  // Opens and reads the files: a slow file system holds it up, not the window.
  marrowick::FileWorker files_;
  bool read_when_active_ = false;
  bool waiting_for_activation_ = false;
  bool waiting_for_place_ = false;
  // The bytes SetPath() was given and the text shown for them.
  QByteArray given_path_;
  QString shown_path_;
};

extern TForm1* Form1;
