// The list box as a view: what its rows show, how it scrolls, type-ahead, keys
// and clicks, what screen readers hear, and the code page tables its text
// comes through. The lines' own order and refusals are the core's
// (tests/listcore).
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "listcore/line_order.h"
#include "qt/listbox/line_model.h"
#include "qt/listbox/listbox.h"
#include "support/qt_accessibility.h"
#include "text/codepage.h"
#include "text/messages.h"

namespace {

using testing_support::SetAccessibilityActive;
using Lines = std::vector<std::string>;

Lines LinesOf(const ListBox& box) {
  Lines lines;
  for (int row = 0; row < box.Lines().Count(); ++row) {
    lines.emplace_back(box.Lines().Line(row));
  }
  return lines;
}

void AddAll(ListBox& box, const Lines& lines) {
  for (const auto& line : lines) {
    box.Lines().Add(line);
  }
}

QString Dump(const Lines& lines) {
  QStringList shown;
  for (const auto& line : lines) {
    shown << QString::fromLatin1(QByteArray::fromStdString(line).toHex(' '));
  }
  return shown.join(" | ");
}

#define COMPARE_LINES(actual, expected)                                                   \
  do {                                                                                    \
    const Lines& actual_lines = (actual);                                                 \
    const Lines& expected_lines = (expected);                                             \
    QVERIFY2(actual_lines == expected_lines,                                              \
             qPrintable("got " + Dump(actual_lines) + "\nwant " + Dump(expected_lines))); \
  } while (false)

QString Hex(int value, int digits) {
  return QString::number(value, 16).toUpper().rightJustified(digits, '0');
}

// Focus and selection events on ListBoxes, as "Focus 4", "SelectionAdd 4".
QStringList recorded_events;

void RecordEvent(QAccessibleEvent* event) {
  if (qobject_cast<ListBox*>(event->object()) == nullptr) {
    return;
  }
  QString name;
  switch (event->type()) {
    case QAccessible::Focus:
      name = "Focus";
      break;
    case QAccessible::Selection:
      name = "Selection";
      break;
    case QAccessible::SelectionAdd:
      name = "SelectionAdd";
      break;
    case QAccessible::SelectionRemove:
      name = "SelectionRemove";
      break;
    case QAccessible::SelectionWithin:
      name = "SelectionWithin";
      break;
    default:
      return;
  }
  // Qt 6.8 also hands on a focus event whose object has no valid accessible
  // interface; the bridge to the screen readers drops those, so must this.
  QAccessibleInterface* interface = event->accessibleInterface();
  if (interface == nullptr || !interface->isValid()) {
    return;
  }
  recorded_events << name + ' ' + QString::number(event->child());
}

// Records what screen readers are told while it lives, with Qt's
// accessibility switched on.
struct Listening {
  bool was_active = QAccessible::isActive();
  QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&RecordEvent);
  Listening() { recorded_events.clear(); }
  ~Listening() {
    QAccessible::installUpdateHandler(previous);
    SetAccessibilityActive(was_active);
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
};

// A shown window with a list of `lines` lines ("Room 100" on) above an edit
// box, to move the focus between them.
struct ListWindow {
  explicit ListWindow(int lines) {
    window.resize(200, 200);
    box.setGeometry(0, 0, 200, 150);
    other.setGeometry(0, 160, 200, 30);
    for (int i = 0; i < lines; ++i) {
      box.Lines().Add("Room " + std::to_string(100 + i));
    }
    window.show();
  }
  // Selects `row` as the program would; -1 selects nothing.
  void Select(int row) {
    if (row >= 0) {
      box.selectionModel()->setCurrentIndex(box.model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
    }
  }

  QWidget window;
  ListBox box{&window};
  QLineEdit other{&window};
};

}  // namespace

Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(std::string)

class ListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void addAndClear();
  void batchShowsLinesAtOnce_data();
  void batchShowsLinesAtOnce();
  void displayText_data();
  void displayText();
  void codePageAgreesWithQt();
  void foldAgreesWithQt();
  void typeAheadScrollsToLine();
  void rowHeight();
  void scrollBarOnlyWhenRowsOverflow_data();
  void scrollBarOnlyWhenRowsOverflow();
  void scrollHints_data();
  void scrollHints();
  void keysAndClicks_data();
  void keysAndClicks();
  void accessibleEvents_data();
  void accessibleEvents();
  void focusEntersOnTheCurrentLine_data();
  void focusEntersOnTheCurrentLine();
  void rowsAskedAreForgottenOldestFirst();
  void nameLabelsTheList();
  void contextMenuFromTheKeyboard_data();
  void contextMenuFromTheKeyboard();
};

void ListBoxTest::addAndClear() {
  ListBox box;
  box.Lines().Add("Room 02: b");
  box.Lines().Add("Room 01: a");
  QCOMPARE(box.model()->rowCount(), 2);  // a plain Add shows at once
  COMPARE_LINES(LinesOf(box), (Lines{"Room 02: b", "Room 01: a"}));

  box.resize(200, 100);
  box.show();
  box.setCurrentIndex(box.model()->index(1, 0));
  box.Lines().SetSorted(true);
  box.Lines().Clear();
  QCOMPARE(box.Lines().Count(), 0);
  QCOMPARE(box.model()->rowCount(), 0);
  QVERIFY(box.selectionModel()->selectedIndexes().isEmpty());
  QVERIFY(box.Lines().Sorted());  // the mode outlives the lines

  // Clear holds nothing back: each line shows as it comes, in its place.
  box.Lines().Add("b");
  box.Lines().Add("a");
  QCOMPARE(box.model()->rowCount(), 2);
  COMPARE_LINES(LinesOf(box), (Lines{"a", "b"}));
}

void ListBoxTest::batchShowsLinesAtOnce_data() {
  QTest::addColumn<bool>("sorted");      // the mode before the batch
  QTest::addColumn<bool>("setSorted");   // SetSorted(true) inside it
  QTest::addColumn<bool>("refused");     // left by a refused line
  QTest::addColumn<QString>("topLine");  // first shown after
  QTest::newRow("SetSorted shows them") << false << true << false << "line 0";
  QTest::newRow("its end shows them, unsorted") << false << false << false << "line 999";
  QTest::newRow("its end shows them, sorted") << true << false << false << "line 0";
  QTest::newRow("a refusal leaves it: shown all the same") << true << false << true << "line 0";
}

void ListBoxTest::batchShowsLinesAtOnce() {
  QFETCH(bool, sorted);
  QFETCH(bool, setSorted);
  QFETCH(bool, refused);
  QFETCH(QString, topLine);
  ListBox box;
  box.resize(200, 100);
  AddAll(box, Lines(500, "old"));
  box.Lines().SetSorted(sorted);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  box.setCurrentIndex(box.model()->index(400, 0));
  box.scrollToBottom();
  QVERIFY(box.verticalScrollBar()->value() > 0);
  QSignalSpy inserted(box.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(box.model(), &QAbstractItemModel::modelReset);
  if (refused) {
    box.Lines().SetCapacity(1000);
  }

  bool threw = false;
  try {
    marrowick::LineList::Batch batch(box.Lines());
    for (int i = 999; i >= 0; --i) {
      box.Lines().Add("line " + std::to_string(i));
    }
    QCOMPARE(box.Lines().Count(), 1000);
    QCOMPARE(box.model()->rowCount(), 0);  // held back
    if (refused) {
      box.Lines().Add("one too many");
    }
    if (setSorted) {
      box.Lines().SetSorted(true);
      QCOMPARE(box.model()->rowCount(), 1000);
    }
  } catch (const marrowick::Error&) {
    threw = true;
  }

  QCOMPARE(threw, refused);
  QCOMPARE(inserted.count(), 0);
  QCOMPARE(reset.count(), 2);  // cleared, then shown
  QCOMPARE(box.model()->rowCount(), 1000);
  QVERIFY(box.selectionModel()->selectedIndexes().isEmpty());
  QTRY_VERIFY(box.verticalScrollBar()->maximum() > 0);
  QCOMPARE(box.verticalScrollBar()->value(), 0);
  QCOMPARE(box.indexAt(QPoint(1, 1)).row(), 0);
  QCOMPARE(box.indexAt(QPoint(1, 1)).data().toString(), topLine);
}

void ListBoxTest::displayText_data() {
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<QString>("drawn");
  QTest::addColumn<QString>("text");  // copied, and given to screen readers
  QTest::newRow("room line") << std::string("Room 07: Kitchen") << QString("Room 07: Kitchen")
                             << QString("Room 07: Kitchen");
  QTest::newRow("code page 1252") << std::string("\x80 \xE9\x9F")
                                  << QString::fromUtf16(u"\u20AC \u00E9\u0178")
                                  << QString::fromUtf16(u"\u20AC \u00E9\u0178");
  QTest::newRow("control codes") << std::string("a\x01\tb\x1F\x7F", 6)
                                 << QString::fromUtf16(u"a\u263A\u25CBb\u25BC\u2302")
                                 << QString::fromUtf16(u"a\u2401\u2409b\u241F\u2421");
  QTest::newRow("NUL") << std::string("\0x", 2) << QString::fromUtf16(u"\u2592x")
                       << QString::fromUtf16(u"\u2400x");
  QTest::newRow("soft hyphen") << std::string("a\xAD") << QString::fromUtf16(u"a\u2010")
                               << QString::fromUtf16(u"a\u00AD");
  QTest::newRow("bytes the code page leaves undefined")
      << std::string("\x81\x8D\x8F\x90\x9D")
      << QString::fromUtf16(u"\u2592\u2592\u2592\u2592\u2592")
      << QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D");
}

void ListBoxTest::displayText() {
  QFETCH(std::string, bytes);
  QFETCH(QString, drawn);
  QFETCH(QString, text);
  ListBox box;
  box.Lines().Add("first");
  box.Lines().Add(bytes);
  const QModelIndex index = box.model()->index(1, 0);
  QCOMPARE(index.data(Qt::DisplayRole).toString(), drawn);
  QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), text);
  QCOMPARE(box.Lines().Line(1), std::string_view(bytes));

  // What a screen reader gets for the row.
  box.show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&box);
  QVERIFY(list && list->tableInterface());
  QAccessibleInterface* cell = list->tableInterface()->cellAt(1, 0);
  QVERIFY(cell);
  QCOMPARE(cell->text(QAccessible::Name), text);
}

// Each byte is the one character Qt's own converter makes of it.
void ListBoxTest::codePageAgreesWithQt() {
  QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
  QVERIFY(decoder.isValid());
  QStringList wrong;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const QString qt = decoder(QByteArrayView(&byte, 1));
    const char16_t ours = marrowick::RoomCodePage().Char(static_cast<std::uint8_t>(b));
    if (qt.size() != 1 || qt.front().unicode() != ours) {
      wrong << Hex(b, 2) + ": U+" + Hex(ours, 4) + ", Qt U+" +
                   Hex(qt.isEmpty() ? 0 : qt.front().unicode(), 4);
    }
  }
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

// The sort's and type-ahead's case folding: each byte goes to the byte of its
// upper-case character (Qt's simple mapping) where the code page has one.
void ListBoxTest::foldAgreesWithQt() {
  QStringDecoder decoder("windows-1252", QStringConverter::Flag::Stateless);
  std::map<char16_t, int> byte_of;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    byte_of.emplace(QString(decoder(QByteArrayView(&byte, 1))).front().unicode(), b);
  }
  QCOMPARE(byte_of.size(), std::size_t{256});
  QStringList wrong;
  for (const auto& [c, b] : byte_of) {
    const auto upper = byte_of.find(QChar(c).toUpper().unicode());
    const int expected = upper == byte_of.end() ? b : upper->second;
    const int folded = marrowick::RoomCodePage().FoldTable()[static_cast<std::size_t>(b)];
    if (folded != expected) {
      wrong << Hex(b, 2) + " folds to " + Hex(folded, 2) + ", not " + Hex(expected, 2);
    }
  }
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
}

void ListBoxTest::typeAheadScrollsToLine() {
  ListBox box;
  box.resize(200, 100);
  {
    marrowick::LineList::Batch batch(box.Lines());
    for (int i = 999; i >= 0; --i) {
      box.Lines().Add("Room " + std::to_string(i));
    }
    box.Lines().SetSorted(true);
  }
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));

  box.keyboardSearch("room 95");

  // "Room 95" sorts right before "Room 950".
  const QModelIndex current = box.currentIndex();
  QCOMPARE(current.data().toString(), QString("Room 95"));
  QVERIFY(box.viewport()->rect().contains(box.visualRect(current)));
}

void ListBoxTest::rowHeight() {
  ListBox box;
  QFont font("Courier New");
  font.setPixelSize(11);
  box.setFont(font);
  QVERIFY2(QFontInfo(font).family() == "Liberation Mono",
           "Courier New must map to Liberation Mono (package fonts-liberation)");
  AddAll(box, {"Room 01: a", "Room 02: b", std::string(255, 'w')});  // the longest line
  box.resize(200, 100);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));

  const QRect first = box.visualRect(box.model()->index(0, 0));
  const QRect second = box.visualRect(box.model()->index(1, 0));
  QCOMPARE(first.height(), 14);
  QCOMPARE(second.top() - first.top(), 14);
  // Long lines are cut at the view's edge, never scrolled sideways.
  QVERIFY(!box.horizontalScrollBar()->isVisible());
  QCOMPARE(box.visualRect(box.model()->index(2, 0)).width(), box.viewport()->width());
}

void ListBoxTest::scrollBarOnlyWhenRowsOverflow_data() {
  QTest::addColumn<int>("extra");  // rows beyond those that fit whole
  QTest::newRow("fewer rows than fit") << -1;
  QTest::newRow("as many as fit") << 0;
  QTest::newRow("one more") << 1;
  QTest::newRow("a thousand more") << 1000;
}

// The bar counts rows; at its end the last row is the bottom one shown whole.
void ListBoxTest::scrollBarOnlyWhenRowsOverflow() {
  QFETCH(int, extra);
  ListBox box;
  box.resize(200, 100);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  const int fit = box.viewport()->height() / ListBox::RowHeight(box.font());

  {
    marrowick::LineList::Batch batch(box.Lines());
    for (int i = 0; i < fit + extra; ++i) {
      box.Lines().Add("Room " + std::to_string(1000 + i));
    }
    box.Lines().SetSorted(true);
  }

  QTRY_COMPARE(box.verticalScrollBar()->isVisible(), extra > 0);
  QCOMPARE(box.verticalScrollBar()->maximum(), std::max(0, extra));
  QVERIFY(!box.horizontalScrollBar()->isVisible());
  box.scrollToBottom();
  const QRect last = box.visualRect(box.model()->index(box.Lines().Count() - 1, 0));
  QVERIFY(box.viewport()->rect().contains(last));
  QCOMPARE(box.indexAt(last.center()).row(), box.Lines().Count() - 1);
  QCOMPARE(box.indexAt(QPoint(1, 1)).row(), std::max(0, extra));
}

void ListBoxTest::scrollHints_data() {
  // 100 rows in a view of 11 whole rows and half of a twelfth, scrolled to
  // `top`; after scrollTo(`row`, `hint`) the top row is `expected` (89 at
  // most: the last row at the bottom).
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("row");
  QTest::addColumn<QAbstractItemView::ScrollHint>("hint");
  QTest::addColumn<int>("expected");
  using View = QAbstractItemView;
  QTest::newRow("EnsureVisible: in view stays") << 20 << 25 << View::EnsureVisible << 20;
  QTest::newRow("EnsureVisible: the half row") << 20 << 31 << View::EnsureVisible << 21;
  QTest::newRow("EnsureVisible: above, to the top") << 20 << 5 << View::EnsureVisible << 5;
  QTest::newRow("EnsureVisible: below, to the bottom") << 20 << 60 << View::EnsureVisible << 50;
  QTest::newRow("PositionAtTop") << 20 << 60 << View::PositionAtTop << 60;
  QTest::newRow("PositionAtTop: near the end") << 20 << 95 << View::PositionAtTop << 89;
  QTest::newRow("PositionAtBottom") << 20 << 60 << View::PositionAtBottom << 50;
  QTest::newRow("PositionAtBottom: from below") << 70 << 60 << View::PositionAtBottom << 50;
  QTest::newRow("PositionAtBottom: near the start") << 20 << 4 << View::PositionAtBottom << 0;
  QTest::newRow("PositionAtCenter") << 20 << 60 << View::PositionAtCenter << 55;
  QTest::newRow("PositionAtCenter: near the start") << 20 << 3 << View::PositionAtCenter << 0;
  QTest::newRow("PositionAtCenter: near the end") << 20 << 98 << View::PositionAtCenter << 89;
}

void ListBoxTest::scrollHints() {
  QFETCH(int, top);
  QFETCH(int, row);
  QFETCH(QAbstractItemView::ScrollHint, hint);
  QFETCH(int, expected);
  ListBox box;
  for (int i = 0; i < 100; ++i) {
    box.Lines().Add("Room " + std::to_string(100 + i));
  }
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  const int height = ListBox::RowHeight(box.font());
  box.resize(200, box.height() - box.viewport()->height() + 11 * height + height / 2);
  QTRY_COMPARE(box.viewport()->height(), 11 * height + height / 2);
  box.verticalScrollBar()->setValue(top);
  QCOMPARE(box.indexAt(QPoint(1, 1)).row(), top);

  const QModelIndex index = box.model()->index(row, 0);
  box.scrollTo(index, hint);

  QCOMPARE(box.indexAt(QPoint(1, 1)).row(), expected);
  QVERIFY(box.viewport()->rect().contains(box.visualRect(index)));
}

void ListBoxTest::keysAndClicks_data() {
  // Keys pressed in turn (a number: the row clicked), then the current row:
  // `row` plus `pages` times a page, the rows that fit whole less one.
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("pages");
  // Focus puts the current row, not yet selected, on the first row.
  QTest::newRow("Down") << QList<int>{Qt::Key_Down} << 1 << 0;
  QTest::newRow("Down again") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2 << 0;
  QTest::newRow("Up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1 << 0;
  QTest::newRow("End") << QList<int>{Qt::Key_End} << 99 << 0;
  QTest::newRow("no row after the last") << QList<int>{Qt::Key_End, Qt::Key_Down} << 99 << 0;
  QTest::newRow("Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << 0;
  QTest::newRow("no row before the first")
      << QList<int>{Qt::Key_End, Qt::Key_Home, Qt::Key_Up} << 0 << 0;
  QTest::newRow("Page Down") << QList<int>{Qt::Key_Home, Qt::Key_PageDown} << 0 << 1;
  QTest::newRow("Page Up") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << 99 << -1;
  QTest::newRow("click") << QList<int>{2} << 2 << 0;
  QTest::newRow("click after scrolling") << QList<int>{Qt::Key_End, 0} << 99 << -1;
}

// The current row moves, is selected alone, and is in view.
void ListBoxTest::keysAndClicks() {
  QFETCH(QList<int>, keys);
  QFETCH(int, row);
  QFETCH(int, pages);
  ListBox box;
  box.resize(200, 100);
  AddAll(box, [] {
    Lines lines;
    for (int i = 0; i < 100; ++i) {
      lines.push_back("Room " + std::to_string(100 + i));
    }
    return lines;
  }());
  box.show();
  QVERIFY(QTest::qWaitForWindowActive(&box));
  const int height = ListBox::RowHeight(box.font());
  const int page = box.viewport()->height() / height - 1;

  for (const int key : keys) {
    if (key < 100) {
      QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(5, key * height + height / 2));
    } else {
      QTest::keyClick(&box, static_cast<Qt::Key>(key));
    }
  }

  const QModelIndex current = box.currentIndex();
  QCOMPARE(current.row(), row + pages * page);
  QCOMPARE(box.selectionModel()->selectedIndexes(), QModelIndexList{current});
  QVERIFY(box.viewport()->rect().contains(box.visualRect(current)));
}

void ListBoxTest::accessibleEvents_data() {
  // The row selected before (-1: none, the focus row 0 only current), what
  // moves it (a key, or a number: the row selected by the program), whether
  // the list has the focus, and the events a screen reader gets, in any
  // order.
  QTest::addColumn<int>("before");
  QTest::addColumn<int>("move");
  QTest::addColumn<bool>("focused");
  QTest::addColumn<QStringList>("events");
  QTest::newRow("Down") << 3 << int{Qt::Key_Down} << true
                        << QStringList{"Focus 4", "SelectionAdd 4", "SelectionRemove 3"};
  QTest::newRow("Up") << 3 << int{Qt::Key_Up} << true
                      << QStringList{"Focus 2", "SelectionAdd 2", "SelectionRemove 3"};
  QTest::newRow("End") << 3 << int{Qt::Key_End} << true
                       << QStringList{"Focus 19", "SelectionAdd 19", "SelectionRemove 3"};
  QTest::newRow("first selection: nothing removed")
      << -1 << int{Qt::Key_Down} << true << QStringList{"Focus 1", "SelectionAdd 1"};
  QTest::newRow("the focus elsewhere: selection only")
      << 3 << 7 << false << QStringList{"SelectionAdd 7", "SelectionRemove 3"};
}

void ListBoxTest::accessibleEvents() {
  QFETCH(int, before);
  QFETCH(int, move);
  QFETCH(bool, focused);
  QFETCH(QStringList, events);
  ListWindow shown(20);
  ListBox& box = shown.box;
  QVERIFY(QTest::qWaitForWindowActive(&shown.window));
  QWidget& focus = focused ? static_cast<QWidget&>(box) : shown.other;
  focus.setFocus();
  QTRY_VERIFY(focus.hasFocus());
  QTRY_VERIFY(!box.Entering());  // its line told
  shown.Select(before);

  const Listening listening;
  QVERIFY2(SetAccessibilityActive(true), "Qt's accessibility can't be switched on");

  if (move >= 100) {
    QTest::keyClick(&box, static_cast<Qt::Key>(move));
  } else {
    box.selectionModel()->setCurrentIndex(box.model()->index(move, 0),
                                          QItemSelectionModel::ClearAndSelect);
  }

  QStringList got = recorded_events;
  got.sort();
  events.sort();
  QCOMPARE(got, events);
}

void ListBoxTest::focusEntersOnTheCurrentLine_data() {
  // The lines, the row selected before (-1: none), and what screen readers
  // are told when the focus enters, in order. Told of the list after the
  // line, a reader drops the line, which goes unheard; an empty list has no
  // line to tell.
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("selected");
  QTest::addColumn<QStringList>("events");
  QTest::newRow("nothing selected: the first line") << 20 << -1 << QStringList{"Focus 0"};
  QTest::newRow("the selected line") << 20 << 7 << QStringList{"Focus 7"};
  QTest::newRow("an empty list: the list") << 0 << -1 << QStringList{"Focus -1"};
}

void ListBoxTest::focusEntersOnTheCurrentLine() {
  QFETCH(int, lines);
  QFETCH(int, selected);
  QFETCH(QStringList, events);
  ListWindow shown(lines);
  QVERIFY(QTest::qWaitForWindowActive(&shown.window));
  shown.other.setFocus();
  QTRY_VERIFY(shown.other.hasFocus());
  shown.Select(selected);

  const Listening listening;
  QVERIFY2(SetAccessibilityActive(true), "Qt's accessibility can't be switched on");
  shown.box.setFocus(Qt::TabFocusReason);
  QTRY_COMPARE(recorded_events, events);
  QTest::qWait(50);  // and nothing after it
  QCOMPARE(recorded_events, events);
}

// A reader that counts a list's items asks for every row; the list keeps the
// last few thousand it was asked for, and always the current one.
void ListBoxTest::rowsAskedAreForgottenOldestFirst() {
  ListBox box;
  constexpr int kLines = 10'000;
  for (int i = 0; i < kLines; ++i) {
    box.Lines().Add("Room " + std::to_string(i));
  }
  box.selectionModel()->setCurrentIndex(box.model()->index(5, 0), QItemSelectionModel::NoUpdate);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&box);
  const QAccessible::Id current = QAccessible::uniqueId(list->child(5));
  const QAccessible::Id first = QAccessible::uniqueId(list->child(0));
  for (int row = 0; row < kLines; ++row) {
    QCOMPARE(list->child(row)->text(QAccessible::Name), "Room " + QString::number(row));
  }
  QVERIFY2(QAccessible::accessibleInterface(first) == nullptr, "row 0 is still held");
  QVERIFY2(QAccessible::accessibleInterface(current) != nullptr, "the current row was dropped");
  QCOMPARE(list->child(5), QAccessible::accessibleInterface(current));
  QCOMPARE(list->indexOfChild(list->child(kLines - 1)), kLines - 1);
}

// Braille shows a list by its label: the list's name is one.
void ListBoxTest::nameLabelsTheList() {
  ListBox box;
  box.setAccessibleName("Rooms");
  box.Lines().Add("Room 05: Alpha");
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&box);
  const auto labels = list->relations(QAccessible::Label);
  QCOMPARE(labels.size(), 1);
  QAccessibleInterface* label = labels.front().first;
  QCOMPARE(label->text(QAccessible::Name), "Rooms");
  QCOMPARE(label->role(), QAccessible::StaticText);
  QCOMPARE(label->relations(QAccessible::Labelled).front().first, list);

  ListBox unnamed;
  QVERIFY(QAccessible::queryAccessibleInterface(&unnamed)->relations(QAccessible::Label).isEmpty());
}

void ListBoxTest::contextMenuFromTheKeyboard_data() {
  // The row selected (-1: none), the choice the menu opens on, and the one
  // Down moves to: a choice that can't be made takes the highlight too, so a
  // screen reader names it rather than skipping it.
  QTest::addColumn<int>("selected");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("next");
  QTest::newRow("nothing selected") << -1 << "Copy all lines"
                                    << "Copy";
  QTest::newRow("a line selected") << 2 << "Copy"
                                   << "Copy all lines";
}

void ListBoxTest::contextMenuFromTheKeyboard() {
  QFETCH(int, selected);
  QFETCH(QString, first);
  QFETCH(QString, next);
  ListWindow shown(5);
  QVERIFY(QTest::qWaitForWindowActive(&shown.window));
  shown.box.setFocus();
  shown.Select(selected);

  QString opened_on;
  QString moved_to;
  QElapsedTimer waited;
  waited.start();
  QTimer poll;
  poll.setInterval(10);
  connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
      return;
    }
    if (menu->activeAction() != nullptr) {
      opened_on = menu->activeAction()->text();
      QTest::keyClick(menu, Qt::Key_Down);
      moved_to = menu->activeAction() != nullptr ? menu->activeAction()->text() : QString();
    }
    if (menu->activeAction() != nullptr || waited.elapsed() > 3000) {
      menu->close();
    }
  });
  poll.start();
  QTest::keyClick(&shown.box, Qt::Key_F10, Qt::ShiftModifier);
  QCOMPARE(opened_on, first);
  QCOMPARE(moved_to, next);
}

QTEST_MAIN(ListBoxTest)
#include "tst_listbox.moc"
