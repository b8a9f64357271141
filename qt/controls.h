// The push button and the single-line edit box the forms hold, as the stored
// layout names them (Unit1.ui promotes its QPushButton and QLineEdit to them).
#pragma once

#include <QByteArray>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "window_rules/button_keys.h"
#include "window_rules/form_controller.h"

// A push button whose OnClick runs through the application's error report.
// Beyond Space it takes Enter and the arrow keys (window_rules/button_keys.h).
class Button : public QPushButton, private marrowick::ButtonView {
  Q_OBJECT

 public:
  explicit Button(QWidget* parent = nullptr);

  std::function<void()> OnClick;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Click() override { click(); }
  void MoveFocus(bool forward) override { focusNextPrevChild(forward); }
};

// An edit box that holds a file's name. Entered from the keyboard it selects
// its whole text.
class Edit : public QLineEdit, public marrowick::PathBox {
  Q_OBJECT

 public:
  explicit Edit(QWidget* parent = nullptr);

  // Shows a path given as the file system's bytes (FILE, a drop). A name that
  // is not UTF-8 can't be shown as it is: the bytes are kept, and read for as
  // long as the text shown for them stays.
  void SetPath(std::string_view path) override;
  // The path to read: the text as the file system's bytes.
  std::string Path() const override;

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  QByteArray given_path_;
  QString shown_path_;
};
