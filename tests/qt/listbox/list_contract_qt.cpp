// The list's behaviours (window_rules/list_contract.h) on the Qt list box:
// keys through QTest, the real context menu caught while it is up, and the
// platform's clipboard.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <memory>

#include "qt/application.h"
#include "qt/listbox/listbox.h"
#include "window_rules/list_contract.h"

namespace {

using list_contract::MenuEntry;

// Whether a Backspace reached the object it watches.
class KeySeen final : public QObject {
 public:
  bool backspace = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
      backspace = true;
    }
    return QObject::eventFilter(watched, event);
  }
};

std::u16string ToU16(const QString& text) {
  return text.toStdU16String();
}

class QtListDriver final : public list_contract::ListDriver {
 public:
  QtListDriver() {
    // The application's one report shows its box: read and closed here.
    connect_box_watch();
    window_.resize(240, 200);
    box_.setGeometry(0, 0, 240, 200);
    window_.show();
    if (!QTest::qWaitForWindowActive(&window_)) {
      ADD_FAILURE() << "the window did not become active";
    }
    box_.setFocus();
  }

  marrowick::LineList& Lines() override { return box_.Lines(); }
  void Add(std::string_view line) override { box_.Lines().Add(line); }

  std::vector<std::u16string> ShownRows() override {
    std::vector<std::u16string> rows;
    const QAbstractItemModel& model = *box_.model();
    for (int row = 0; row < model.rowCount(); ++row) {
      rows.push_back(ToU16(model.index(row, 0).data(Qt::AccessibleTextRole).toString()));
    }
    return rows;
  }

  int SelectedRow() override {
    const QModelIndexList selected = box_.selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.constFirst().row();
  }

  void SelectRowByKeys(int row) override {
    QTest::keyClick(&box_, Qt::Key_Home);
    for (int i = 0; i < row; ++i) {
      QTest::keyClick(&box_, Qt::Key_Down);
    }
  }

  void Type(char16_t key) override {
    ASSERT_LT(key, 0x80) << "a key of one letter";
    QTest::keyClick(&box_, static_cast<char>(key));
  }

  void PressCopyKey() override { QTest::keyClick(&box_, Qt::Key_C, Qt::ControlModifier); }

  bool PressBackspace() override {
    // A key the list leaves goes on to the window it is in.
    KeySeen seen;
    window_.installEventFilter(&seen);
    QTest::keyClick(&box_, Qt::Key_Backspace);
    window_.removeEventFilter(&seen);
    return seen.backspace;
  }

  std::vector<MenuEntry> UseMenu(std::u16string_view choose) override {
    std::vector<MenuEntry> entries;
    bool seen = false;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer shown;
    QTimer poll;
    // While the menu is up (its own event loop runs): read it, then choose
    // with keys as a user would, or close it.
    const auto look = [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) {
        if (seen || waited.elapsed() > 3000) {
          poll.stop();
        }
        return;
      }
      if (seen) {
        menu->close();  // a choice that can't be made leaves it up
        return;
      }
      // The highlight comes once the desktop has moved the keyboard to the
      // menu; a menu with nothing to choose gets none.
      if (!shown.isValid()) {
        shown.start();
      }
      if (menu->activeAction() == nullptr && shown.elapsed() < 600) {
        return;
      }
      seen = true;
      const QList<QAction*> actions = menu->actions();
      int chosen = -1;
      int highlighted = -1;
      for (int i = 0; i < actions.size(); ++i) {
        const QAction* action = actions[i];
        entries.push_back(
            {ToU16(action->text()), action->isEnabled(), action == menu->activeAction()});
        if (entries.back().highlighted) {
          highlighted = i;
        }
        if (!choose.empty() &&
            action->text() == QString::fromStdU16String(std::u16string(choose))) {
          chosen = i;
        }
      }
      if (chosen < 0) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return;
      }
      for (int i = highlighted; i < chosen; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
      }
      QTest::keyClick(menu, Qt::Key_Return);
    };
    QObject::connect(&poll, &QTimer::timeout, look);
    poll.start(10);
    // The desktops' key for the context menu, besides the Menu key.
    QTest::keyClick(&box_, Qt::Key_F10, Qt::ShiftModifier);
    while (poll.isActive()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(seen) << "no menu came up";
    return entries;
  }

  std::optional<std::u16string> Clipboard() override {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasText()) {
      return std::nullopt;
    }
    return ToU16(data->text());
  }

  void SetClipboard(const std::u16string& text) override {
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(text));
  }

  bool LeaveNoMemory() override {
    left_.memory = 0;
    return true;
  }

  std::vector<std::string> Reported() override { return reported_; }

 private:
  void connect_box_watch() {
    QObject::connect(&box_watch_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        reported_.push_back(box->text().toStdString());
        box->done(QMessageBox::Ok);
      }
    });
    box_watch_.start(20);
  }

  marrowick::MemoryHeadroom::Bytes left_;
  std::vector<std::string> reported_;
  QTimer box_watch_;
  QWidget window_;
  ListBox box_{&window_, [this] { return left_; }};
};

}  // namespace

namespace list_contract {

std::unique_ptr<ListDriver> MakeListDriver() {
  return std::make_unique<QtListDriver>();
}

INSTANTIATE_TEST_SUITE_P(Qt, ListContractTest, testing::ValuesIn(kListCases), CaseName);

}  // namespace list_contract

int main(int argc, char** argv) {
  // Listing the tests makes the application too: never on a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  testing::InitGoogleTest(&argc, argv);
  // The program's own application object: its one report shows the errors.
  Application application(argc, argv);
  return RUN_ALL_TESTS();
}
