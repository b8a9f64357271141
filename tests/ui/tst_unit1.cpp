// The main window, driven through real events so that errors travel the real
// road to the application's error report.
#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <functional>

#include "qt/application.h"
#include "qt/listbox/listbox.h"
#include "support/hostile_paths.h"
#include "support/qt_accessibility.h"
#include "support/test_files.h"
#include "ui/qt/Unit1.h"

using testing_support::Block;
using testing_support::SetAccessibilityActive;
using testing_support::TempDir;

namespace {

// What the next error box showed; the box is dismissed with its OK button.
struct Box {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool ok_has_icon = false;
  int picture_width = 0;  // of the stop icon as shown
};

// Runs `action`, which may raise an error box, and reports the box;
// `while_up` runs while the box is up, before its OK.
template <typename Action>
Box WithBox(Action action, const std::function<void()>& while_up = {}) {
  Box seen;
  // Looks for the box until it shows: it may come up at once or a few events
  // later (a read queued by an activation or a drop).
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&seen, &poll, &while_up] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      return;
    }
    poll.stop();
    int picture_width = 0;
    for (const auto* label : box->findChildren<QLabel*>()) {
      picture_width = std::max(picture_width, label->pixmap().width());
    }
    seen = {true,         box->windowTitle(),     box->text(),
            box->icon(),  box->standardButtons(), !box->button(QMessageBox::Ok)->icon().isNull(),
            picture_width};
    if (while_up) {
      while_up();
    }
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  action();
  QCoreApplication::processEvents();
  return seen;
}

// What screen readers are told while it lives, with Qt's accessibility on:
// the notices shown, and the edit box's focus and selection events.
struct Listening {
  static inline QStringList notices;
  static inline QStringList edit_box;
  static void Record(QAccessibleEvent* event) {
    const QAccessibleInterface* told = event->accessibleInterface();
    if (event->type() == QAccessible::ObjectShow && told != nullptr &&
        told->role() == QAccessible::Notification && told->childCount() == 1) {
      notices << told->child(0)->text(QAccessible::Name);
    }
    if (qobject_cast<QLineEdit*>(event->object()) != nullptr) {
      if (event->type() == QAccessible::Focus) {
        edit_box << "Focus";
      } else if (event->type() == QAccessible::TextSelectionChanged) {
        edit_box << "TextSelectionChanged";
      }
    }
  }

  bool was_active = QAccessible::isActive();
  QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&Record);
  Listening() {
    notices.clear();
    edit_box.clear();
  }
  ~Listening() {
    QAccessible::installUpdateHandler(previous);
    testing_support::SetAccessibilityActive(was_active);
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
};

// The rows the view shows, as it would paint them.
QStringList ShownRows(const ListBox& list) {
  QStringList rows;
  for (int row = 0; row < list.model()->rowCount(); ++row) {
    rows << list.model()->index(row, 0).data().toString();
  }
  return rows;
}

QStringList Lines(const ListBox& list) {
  QStringList lines;
  for (int row = 0; row < list.Lines().Count(); ++row) {
    lines << QString::fromLatin1(list.Lines().Line(row).data(),
                                 static_cast<qsizetype>(list.Lines().Line(row).size()));
  }
  return lines;
}

}  // namespace

class TestUnit1 : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void layout_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("ListBox1") << "ListBox1" << QRect(0, 0, 305, 257);
    QTest::newRow("Edit2") << "Edit2" << QRect(0, 264, 193, 22);
    QTest::newRow("Button1") << "Button1" << QRect(200, 264, 105, 21);
  }
  void layout() {
    if (!qFuzzyCompare(form_->screen()->logicalDotsPerInchY(), 96.0)) {
      QSKIP("the stored layout holds at 96 dpi");
    }
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    QCOMPARE(form_->findChild<QWidget*>(control)->geometry(), geometry);
  }

  void window() {
    QCOMPARE(form_->size(), QSize(305, 289));
    QCOMPARE(form_->minimumSize(), QSize(305, 289));
    QCOMPARE(form_->maximumSize(), QSize(305, 289));
    QCOMPARE(form_->frameGeometry().topLeft(), QPoint(194, 118));
    QCOMPARE(form_->windowTitle(), "Tessaloam | rooms@example.org");
    const Qt::WindowFlags flags = form_->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(form_->Button1->text(), "Read room names");
    // The icon is an SVG, drawn by Qt's plugin: a package of its own on
    // Debian 13, which the window would otherwise go without.
    for (const int size : {16, 32}) {
      QVERIFY2(!form_->windowIcon().pixmap(size).isNull(), qPrintable(QString::number(size)));
    }
  }

  // The sample block the README offers a newcomer lists as it says.
  void sampleBlock() {
    form_->Edit2->setText(QStringLiteral(MARROWICK_EXAMPLE));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QStringList lines;
    for (int row = 0; row < form_->ListBox1->model()->rowCount(); ++row) {
      lines << form_->ListBox1->model()->index(row, 0).data().toString();
    }
    QCOMPARE(lines,
             QStringList({"Room 01: Entrée", "Room 03: Kitchen", "Room 04: Study", "Room 04: study",
                          "Room 07: Küche", "Room 09: Ballroom", "Room 120: Belfry",
                          "Room 12: Salón", "Room 15: Façade", "Room 33: Œuvre"}));
  }

  // Run at 144 dpi (QT_FONT_DPI): the layout is scaled once, by the window's
  // own rule, and Qt adds no scaling of its own. The font grows to 17 px,
  // whose text height (Liberation Sans, as "Arial") makes the layout's 14 into
  // 22, so places and sizes grow by 22/14, edge by edge.
  void scaledLayout() {
    const int dpi = qRound(form_->screen()->logicalDotsPerInchY());
    if (dpi != 144) {
      QSKIP("needs 144 dpi");
    }
    QCOMPARE(form_->devicePixelRatio(), 1.0);
    QCOMPARE(form_->font().pixelSize(), 17);
    QCOMPARE(form_->size(), QSize(479, 454));
    QCOMPARE(form_->ListBox1->geometry(), QRect(0, 0, 479, 404));
    QCOMPARE(form_->Button1->geometry(), QRect(314, 415, 165, 33));
    QCOMPARE(form_->Edit2->geometry(), QRect(0, 415, 303, 22 + 8));  // its text height plus borders
    QCOMPARE(form_->ListBox1->font().pixelSize(), 17);
    QCOMPARE(form_->frameGeometry().topLeft(), QPoint(194, 118));  // the place is never scaled
  }

  void fonts() {
    if (!qFuzzyCompare(form_->screen()->logicalDotsPerInchY(), 96.0)) {
      QSKIP("the stored fonts hold at 96 dpi");
    }
    QCOMPARE(form_->font().family(), "Arial");
    QCOMPARE(form_->font().pixelSize(), 11);
    QCOMPARE(form_->Button1->font().pixelSize(), 11);
    QCOMPARE(form_->Edit2->font().family(), "Arial");
    QCOMPARE(form_->ListBox1->font().family(), "Courier New");
    QCOMPARE(form_->ListBox1->font().pixelSize(), 11);
    QVERIFY(!form_->font().bold() && !form_->font().italic());
    QCOMPARE(ListBox::RowHeight(form_->ListBox1->font()), 14);
  }

  // Every byte a name can hold draws with the list's own font, neither from a
  // fallback font nor as its missing-glyph box, and as wide as a letter, so the
  // columns of a row stay in line.
  void everyByteDrawnByTheListFont() {
    ListBox& list = *form_->ListBox1;
    const QFont font = list.font();
    const QString family = QFontInfo(font).family();
    QStringList wrong;
    for (int b = 1; b < 256; ++b) {
      list.Lines().Clear();
      list.Lines().Add(std::string("A") + static_cast<char>(b) + "A");
      const QString drawn = list.model()->index(0, 0).data().toString();
      QTextLayout layout(drawn, font);
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      const QList<QGlyphRun> runs = layout.glyphRuns();
      const QString name = QString::asprintf("0x%02X (U+%04X)", b, drawn.at(1).unicode());
      if (runs.size() != 1 || runs.front().rawFont().familyName() != family) {
        wrong << name + " needs another font";
        continue;
      }
      const QList<quint32> glyphs = runs.front().glyphIndexes();
      const QList<QPointF> at = runs.front().positions();
      if (glyphs.size() != 3 || glyphs.contains(0)) {
        wrong << name + " has no glyph";
      } else if (!qFuzzyCompare(at[2].x() - at[1].x(), at[1].x() - at[0].x())) {
        wrong << name + " is not as wide as a letter";
      }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(family + ": " + wrong.join(", ")));
  }

  void startState() {
    QCOMPARE(form_->Edit2->text(), "C:\\DORV.srb");
    QVERIFY(form_->Edit2->maxLength() > 32767);
    QCOMPARE(form_->ListBox1->Lines().Count(), 0);
    QVERIFY(!form_->ListBox1->Lines().Sorted());
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
    QVERIFY(!form_->Edit2->accessibleName().isEmpty());
    QVERIFY(!form_->ListBox1->accessibleName().isEmpty());
  }

  void tabOrderWraps_data() {
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
  }
  void tabOrderWraps() {
    QFETCH(bool, backwards);
    const QList<QWidget*> forward{form_->Button1, form_->Edit2, form_->ListBox1, form_->Button1};
    QList<QWidget*> seen;
    for (int i = 0; i < 4; ++i) {
      seen << QApplication::focusWidget();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                      backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QList<QWidget*> expected = forward;
    if (backwards) {
      expected = {form_->Button1, form_->ListBox1, form_->Edit2, form_->Button1};
    }
    QCOMPARE(seen, expected);
  }

  void keysOnTheButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers() << "Edit2";
    QTest::newRow("Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << "Edit2";
    QTest::newRow("Left wraps") << int(Qt::Key_Left) << Qt::KeyboardModifiers() << "ListBox1";
    QTest::newRow("Up wraps") << int(Qt::Key_Up) << Qt::KeyboardModifiers() << "ListBox1";
    QTest::newRow("Ctrl+Tab stays")
        << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::ControlModifier) << "Button1";
    QTest::newRow("Alt+Tab stays")
        << int(Qt::Key_Tab) << Qt::KeyboardModifiers(Qt::AltModifier) << "Button1";
  }
  void keysOnTheButton() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, focusAfter);
    QTest::keyClick(form_->Button1, Qt::Key(key), modifiers);
    QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
  }

  void editSelectsAllWhenEnteredFromTheKeyboard() {
    QTest::keyClick(form_->Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    QTRY_COMPARE(form_->Edit2->selectedText(), "C:\\DORV.srb");
  }

  // Which keys run the read command, seen through the error box the missing
  // initial file raises.
  void keysThatRead_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("reads");
    const Qt::KeyboardModifiers none;
    QTest::newRow("Enter on the button") << "Button1" << int(Qt::Key_Return) << none << true;
    QTest::newRow("keypad Enter on the button")
        << "Button1" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
    QTest::newRow("Space on the button") << "Button1" << int(Qt::Key_Space) << none << true;
    QTest::newRow("Shift+Enter") << "Button1" << int(Qt::Key_Return)
                                 << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Enter") << "Button1" << int(Qt::Key_Return)
                                << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Escape on the button") << "Button1" << int(Qt::Key_Escape) << none << false;
    QTest::newRow("Enter in the edit box") << "Edit2" << int(Qt::Key_Return) << none << false;
    QTest::newRow("Enter in the list") << "ListBox1" << int(Qt::Key_Return) << none << false;
  }
  void keysThatRead() {
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, reads);
    auto* widget = form_->findChild<QWidget*>(target);
    widget->setFocus(Qt::OtherFocusReason);
    const Box box = WithBox([&] { QTest::keyClick(widget, Qt::Key(key), modifiers); });
    QCOMPARE(box.shown, reads);
  }

  void errorBox_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing initial path") << QByteArray() << "Cannot open file C:\\DORV.srb.";
    QTest::newRow("empty path") << QByteArray("") << "Cannot open file ";
    QTest::newRow("path ending in a full stop")
        << QByteArray("nowhere.") << "Cannot open file nowhere.";
    QTest::newRow("directory") << QByteArray("/") << "Cannot open file /.";
    QTest::newRow("device") << QByteArray("/dev/zero") << "Cannot open file /dev/zero.";
    QTest::newRow("path in UTF-8") << QByteArray("caf\xC3\xA9") << "Cannot open file caf\u00E9.";
    // Opens, but reading it fails: the read error, with nothing added.
    QTest::newRow("read error") << QByteArray("/proc/self/mem")
                                << "Cannot read file /proc/self/mem.";
  }
  void errorBox() {
    QFETCH(QByteArray, path);
    QFETCH(QString, text);
    if (!path.isNull()) {
      form_->Edit2->setText(QString::fromUtf8(path));
    }
    const Box box = WithBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); });
    QVERIFY(box.shown);
    QCOMPARE(box.title, "Marrowick");
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(form_->ListBox1->Lines().Count(), 0);
    QVERIFY(!form_->ListBox1->Lines().Sorted());
    // The window carries on, with the focus where it was.
    QTRY_COMPARE(QApplication::activeWindow(), form_.get());
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
  }

  // As a desktop's own box: no icon on its button, and its stop icon as
  // large as the screen's density makes the text (also run at 144 dpi).
  void errorBoxFitsTheDensity() {
    const int dpi = qRound(form_->screen()->logicalDotsPerInchY());
    const Box box = WithBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); });
    QVERIFY(box.shown);
    QVERIFY(!box.ok_has_icon);
    QCOMPARE(box.picture_width, dpi == 144 ? 48 : 32);
  }

  // While a long command runs the window takes no input and does not close,
  // but it keeps its events moving; what it held off then is settled after.
  void busyHoldsOffInputUntilTheCommandEnds() {
    QSignalSpy clicks(form_->Button1, &QPushButton::clicked);
    bool timer_fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, [&timer_fired] { timer_fired = true; });
    {
      marrowick::Busy busy(qobject_cast<Application*>(QCoreApplication::instance())->Busy());
      timer.start(0);
      QTest::keyClick(form_->Button1, Qt::Key_Space);
      QTest::mouseClick(form_->Button1, Qt::LeftButton);
      bool painted = false;
      const auto paint = [&painted] { painted = true; };
      QMetaObject::invokeMethod(form_.get(), paint, Qt::QueuedConnection);
      QTest::qSleep(60);
      for (int i = 0; i < 4096; ++i) {
        busy.Tick();
      }
      QVERIFY(painted);  // events other than input went through
      QCOMPARE(clicks.count(), 0);
      QVERIFY(!timer_fired);
      QVERIFY(form_->isVisible());
      QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QTRY_VERIFY(timer_fired);
    QCOMPARE(clicks.count(), 0);
  }

  // Paths that name something that is not a readable block file (the table
  // the reader's and the command's tests use): each gives the open error at
  // once, leaves the list alone and no descriptor open.
  void hostilePaths_data() {
    QTest::addColumn<int>("row");
    const auto cases = testing_support::OpenErrorCases();
    for (std::size_t row = 0; row < cases.size(); ++row) {
      QTest::newRow(cases[row].name.c_str()) << static_cast<int>(row);
    }
  }
  void hostilePaths() {
    QFETCH(int, row);
    const TempDir dir;
    std::vector<std::unique_ptr<testing_support::Descriptor>> held;
    const std::string path =
        testing_support::OpenErrorCases()[static_cast<std::size_t>(row)].make(dir, held);
    const QString typed = QFile::decodeName(QByteArray::fromStdString(path));
    const int descriptors = testing_support::OpenDescriptorCount();
    form_->Edit2->setText(typed);
    const Box box = WithBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); });
    const int left_open = testing_support::OpenDescriptorCount();
    held.clear();
    QVERIFY(box.shown);
    QCOMPARE(box.text, "Cannot open file " + typed + (typed.isEmpty() ? "" : "."));
    QCOMPARE(form_->ListBox1->Lines().Count(), 0);
    QCOMPARE(left_open, descriptors);
  }

  void readShowsTheRoomsSorted() {
    const TempDir dir;
    form_->Edit2->setText(
        QString::fromStdString(dir.Write("rooms.srb", Block({{12, "c"}, {3, "a"}, {7, "b"}}))));
    const Box box = WithBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); });
    QVERIFY(!box.shown);
    QCOMPARE(Lines(*form_->ListBox1), QStringList({"Room 03: a", "Room 07: b", "Room 12: c"}));
    QVERIFY(form_->ListBox1->Lines().Sorted());
    QVERIFY(!form_->ListBox1->selectionModel()->hasSelection());
    QCOMPARE(form_->ListBox1->indexAt(QPoint(2, 2)).row(), 0);
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
  }

  void readReplacesTheList() {
    const TempDir dir;
    const auto first = QString::fromStdString(dir.Write("a.srb", Block({{1, "x"}, {2, "y"}})));
    const auto second = QString::fromStdString(dir.Write("b.srb", Block({{9, "z"}})));
    form_->Edit2->setText(first);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(Lines(*form_->ListBox1), QStringList({"Room 01: x", "Room 02: y"}));
    form_->Edit2->setText(second);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(Lines(*form_->ListBox1), QStringList({"Room 09: z"}));
  }

  // What a screen reader meets: the window is a frame named by its caption,
  // and each read tells how many rooms the list holds, again when the lines
  // are the same; a failed read tells nothing but its box.
  void screenReaderIsToldOfEachRead() {
    const QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(form_.get());
    QCOMPARE(frame->role(), QAccessible::Window);
    QCOMPARE(frame->text(QAccessible::Name), form_->windowTitle());

    const Listening listening;
    QVERIFY2(SetAccessibilityActive(true), "Qt's accessibility can't be switched on");
    const TempDir dir;
    form_->Edit2->setText(
        QString::fromStdString(dir.Write("rooms.srb", Block({{12, "c"}, {3, "a"}, {7, "b"}}))));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    form_->Edit2->setText(QString::fromStdString(dir.Write("one.srb", Block({{1, "x"}}))));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    form_->Edit2->setText(QString::fromStdString((dir.path() / "missing.srb").string()));
    QVERIFY(WithBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); }).shown);
    QCOMPARE(Listening::notices,
             QStringList({"3 rooms listed.", "3 rooms listed.", "1 room listed."}));
  }

  // Entered from the keyboard, the edit box selects its whole text after
  // screen readers are told of its focus: told of the selection first, they
  // read the path twice.
  void editBoxSelectsOnceItsFocusIsTold() {
    QTRY_COMPARE(QApplication::focusWidget(), form_->Button1);
    const Listening listening;
    QVERIFY2(SetAccessibilityActive(true), "Qt's accessibility can't be switched on");
    QTest::keyClick(form_->Button1, Qt::Key_Tab);
    QTRY_COMPARE(Listening::edit_box, QStringList({"Focus", "TextSelectionChanged"}));
  }

  // The edit box's text reaches screen readers whole: one attribute run
  // over all of it (Orca joins the runs and lost the last character of empty
  // ones), its selection and cursor as the box has them, and edits made
  // through it land in the box.
  void editBoxTextReachesScreenReadersWhole() {
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form_->Edit2);
    QAccessibleTextInterface* text = box->textInterface();
    QVERIFY(text != nullptr && box->editableTextInterface() != nullptr);
    QCOMPARE(box->role(), QAccessible::EditableText);
    QCOMPARE(box->text(QAccessible::Name), "Path");
    QCOMPARE(text->characterCount(), 11);
    for (const int offset : {0, 5, 10, 11}) {
      int start = -1;
      int end = -1;
      text->attributes(offset, &start, &end);
      QCOMPARE(std::make_pair(start, end), std::make_pair(0, 11));
    }
    QCOMPARE(text->text(3, 7), "DORV");
    form_->Edit2->setSelection(3, 4);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(3, 7));
    QCOMPARE(text->selectionCount(), 1);
    QVERIFY(!text->characterRect(3).isEmpty());
    box->editableTextInterface()->replaceText(3, 7, "ROOMS");
    QCOMPARE(form_->Edit2->text(), "C:\\ROOMS.srb");
    QVERIFY(box->state().editable && !box->state().readOnly);
  }

  void failedReadKeepsTheSortedLines() {
    const TempDir dir;
    form_->Edit2->setText(
        QString::fromStdString(dir.Write("rooms.srb", Block({{5, "b"}, {4, "a"}}))));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    form_->Edit2->setText(QString::fromStdString((dir.path() / "gone.srb").string()));
    const Box box = WithBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); });
    QVERIFY(box.shown);
    QCOMPARE(Lines(*form_->ListBox1), QStringList({"Room 04: a", "Room 05: b"}));
    QVERIFY(form_->ListBox1->Lines().Sorted());
  }

  void refusedLine_data() {
    QTest::addColumn<bool>("readBefore");
    QTest::newRow("first read stays unsorted") << false;
    QTest::newRow("later read stays sorted") << true;
  }
  void refusedLine() {
    QFETCH(bool, readBefore);
    const TempDir dir;
    if (readBefore) {
      form_->Edit2->setText(QString::fromStdString(dir.Write("one.srb", Block({{1, "x"}}))));
      QTest::mouseClick(form_->Button1, Qt::LeftButton);
    }
    form_->Edit2->setText(
        QString::fromStdString(dir.Write("rooms.srb", Block({{9, "c"}, {3, "b"}, {1, "a"}}))));
    form_->ListBox1->Lines().SetCapacity(2);
    // The lines kept are on show, in their final order, before the box is.
    QStringList behind_box;
    const Box box = WithBox([&] { QTest::mouseClick(form_->Button1, Qt::LeftButton); },
                            [&] { behind_box = ShownRows(*form_->ListBox1); });
    QVERIFY(box.shown);
    QCOMPARE(box.text, "Unable to insert a line.");
    QCOMPARE(form_->ListBox1->Lines().Sorted(), readBefore);
    const QStringList kept = readBefore ? QStringList{"Room 03: b", "Room 09: c"}
                                        : QStringList{"Room 09: c", "Room 03: b"};
    QCOMPARE(behind_box, kept);
    QCOMPARE(Lines(*form_->ListBox1), kept);
  }

  // marrowick FILE: the edit box starts with FILE, and the read runs once the
  // window is active, as a press of the button would.
  // The name is bytes: one that isn't UTF-8 is read as it was given.
  void fileArgument_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("a block") << true << QByteArray("rooms.srb");
    QTest::newRow("a missing file") << false << QByteArray("missing.srb");
    QTest::newRow("a name that is not UTF-8") << true << QByteArray("x\xE9.srb");
  }
  void fileArgument() {
    QFETCH(bool, exists);
    QFETCH(QByteArray, name);
    const TempDir dir;
    const std::string path = exists ? dir.Write(name.toStdString(), Block({{12, "c"}, {3, "a"}}))
                                    : (dir.path() / name.toStdString()).string();
    auto* application = qobject_cast<Application*>(QCoreApplication::instance());
    const char* argv[] = {"marrowick", path.c_str()};
    QCOMPARE(application->TakeArguments(2, argv), std::nullopt);
    form_ = std::make_unique<TForm1>();
    const char* none[] = {"marrowick"};
    application->TakeArguments(1, none);
    QCOMPARE(form_->Edit2->text(), QFile::decodeName(QByteArray::fromStdString(path)));
    QCOMPARE(form_->ListBox1->Lines().Count(), 0);  // not before the window is active
    const Box box = WithBox([&] {
      form_->show();
      QVERIFY(QTest::qWaitForWindowActive(form_.get()));
      QCoreApplication::processEvents();
    });
    QCOMPARE(box.shown, !exists);
    if (exists) {
      QCOMPARE(Lines(*form_->ListBox1), QStringList({"Room 03: a", "Room 12: c"}));
    } else {
      QCOMPARE(box.text, QString::fromStdString("Cannot open file " + path + "."));
    }
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
  }

  // A file dropped from a file manager: on the window or on the edit box, the
  // first of several; a URL that is not a local file is refused.
  void drop_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("taken");
    QTest::newRow("one file on the list") << "ListBox1" << QStringList{"a.srb"} << true;
    QTest::newRow("two files: the first") << "TForm1" << QStringList{"a.srb", "b.srb"} << true;
    QTest::newRow("on the edit box") << "Edit2" << QStringList{"a.srb"} << true;
    QTest::newRow("on the button") << "Button1" << QStringList{"a.srb"} << true;
    QTest::newRow("http refused") << "TForm1" << QStringList{"http://example.org/a.srb"} << false;
    QTest::newRow("http refused on the edit box")
        << "Edit2" << QStringList{"http://example.org/a.srb"} << false;
    // Escaped in the URL as the bytes they are.
    QTest::newRow("a name that is not UTF-8") << "TForm1" << QStringList{"x%E9.srb"} << true;
  }
  void drop() {
    QFETCH(QString, target);
    QFETCH(QStringList, urls);
    QFETCH(bool, taken);
    const TempDir dir;
    dir.Write("a.srb", Block({{1, "x"}}));
    dir.Write("b.srb", Block({{2, "y"}}));
    dir.Write("x\xE9.srb", Block({{1, "x"}}));
    const QByteArray folder = QUrl::toPercentEncoding(QByteArray::fromStdString(dir.path()), "/");
    QList<QUrl> list;
    for (const QString& url : urls) {
      list << (url.contains(':') ? QUrl(url)
                                 : QUrl::fromEncoded("file://" + folder + '/' + url.toLatin1()));
    }
    const QByteArray first = QByteArray::fromPercentEncoding(urls.constFirst().toLatin1());
    QMimeData data;
    data.setUrls(list);
    QWidget* widget = target == "TForm1" ? form_.get() : form_->findChild<QWidget*>(target);
    const QPoint at = widget->rect().center();
    // What a drag does: it enters the widget under the pointer, then drops.
    QWidget* under = form_->childAt(widget->mapTo(form_.get(), at));
    QWidget* receiver = under != nullptr ? under : form_.get();
    QDragEnterEvent enter(receiver->mapTo(form_.get(), receiver->rect().center()), Qt::CopyAction,
                          &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver->acceptDrops() ? receiver : form_.get(), &enter);
    QCOMPARE(enter.isAccepted(), taken);
    const QString before = form_->Edit2->text();
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver->acceptDrops() ? receiver : form_.get(), &drop);
    QCoreApplication::processEvents();
    if (taken) {
      QCOMPARE(form_->Edit2->text(),
               QFile::decodeName(QByteArray::fromStdString(dir.path()) + '/' + first));
      QCOMPARE(Lines(*form_->ListBox1), QStringList({"Room 01: x"}));
    } else {
      QCOMPARE(form_->Edit2->text(), before);
      QCOMPARE(form_->ListBox1->Lines().Count(), 0);
    }
  }

  // Copying from the list: the selected line with Ctrl+C or the menu's "Copy"
  // (disabled with nothing selected), every line with "Copy all lines", each
  // as shown, ended by a newline.
  void copyLines_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("selected");  // -1: none
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("copied");
    const QString first = QString::fromUtf8("Room 01: \u20ACuro\u2401");
    QTest::newRow("Ctrl+C") << "Ctrl+C" << 0 << true << first;
    QTest::newRow("Ctrl+C, nothing selected") << "Ctrl+C" << -1 << true << "before";
    QTest::newRow("Copy") << "Copy" << 1 << true << "Room 02: b";
    QTest::newRow("Copy, nothing selected") << "Copy" << -1 << false << "before";
    QTest::newRow("Copy all lines") << "Copy all lines" << -1 << true << first + "\nRoom 02: b\n";
  }
  void copyLines() {
    QFETCH(QString, how);
    QFETCH(int, selected);
    QFETCH(bool, enabled);
    QFETCH(QString, copied);
    const TempDir dir;
    form_->Edit2->setText(QString::fromStdString(dir.Write("rooms.srb", Block({{2, "b"},
                                                                               {1,
                                                                                "\x80"
                                                                                "uro\x01"}}))));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    ListBox& list = *form_->ListBox1;
    if (selected >= 0) {
      list.selectionModel()->select(list.model()->index(selected, 0),
                                    QItemSelectionModel::ClearAndSelect);
    }
    QGuiApplication::clipboard()->setText("before");
    list.setFocus();
    if (how == "Ctrl+C") {
      QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    } else {
      bool found = false;
      bool was_enabled = false;
      QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
          return;
        }
        for (QAction* action : menu->actions()) {
          if (action->text() == how) {
            found = true;
            was_enabled = action->isEnabled();
            if (was_enabled) {
              action->trigger();
            }
          }
        }
        menu->close();
      });
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                              list.viewport()->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(list.viewport(), &event);
      QVERIFY(found);
      QCOMPARE(was_enabled, enabled);
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
  }

  // Names are shown in code page 1252; the path goes to the file system as its
  // 8-bit name.
  void textInAndOut() {
    const TempDir dir;
    const std::string path = dir.Write("caf\xC3\xA9.srb", Block({{1,
                                                                  "\x80"
                                                                  "uro\x01"}}));
    form_->Edit2->setText(QFile::decodeName(QByteArray::fromStdString(path)));
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->ListBox1->model()->index(0, 0).data().toString(),
             QString::fromUtf8("Room 01: \u20ACuro\u263A"));
  }

 private:
  std::unique_ptr<TForm1> form_;
};

int main(int argc, char** argv) {
  Application application(argc, argv);
  application.SetTitle(QStringLiteral("Marrowick"));
  TestUnit1 test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_unit1.moc"
