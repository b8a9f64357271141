// Running out of memory while the list fills is a refusal, not a crash. Each
// row runs the window in a child process confined one way and has it read a
// block too large for that. "Unable to insert a line." must show in a box
// that is painted and answers, over the lines read before it, already shown
// (unsorted on a first read, sorted after an earlier one), and the window
// must keep answering throughout: from the click to well after OK, an event
// posted to it from another thread (as a window manager's ping would be)
// waits no longer than kAnswerWithinMs.
//  - address space: RLIMIT_AS just above what the window needs, and a block of
//    8,000,000 rooms (80 MB on disk);
//  - memory: a memory cgroup of 1 GiB or of 3 GiB made under the test's own
//    group, and a 5 GiB sparse block (536,870,911 rooms, 18-byte lines) or
//    40,000,000 rooms with real names, whose page cache is charged to the
//    group too. Linux overcommits, so there no allocation fails: a list that
//    doesn't look first is killed by the kernel. The group's peak, page cache
//    included, stays under its limit. Copying every line after the refusal is
//    refused in its turn, and the program carries on.
// The cgroup rows need a memory controller they can write to (as root, as CI
// runs); elsewhere they are skipped, saying why. Figures go to the log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHash>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "listcore/line_order.h"
#include "os/memory_headroom.h"
#include "qt/application.h"
#include "qt/listbox/listbox.h"
#include "support/pinger.h"
#include "support/process_status.h"
#include "support/test_files.h"
#include "ui/qt/Unit1.h"

namespace {

constexpr long long kMiB = 1LL << 20;
constexpr long long kHeadroom = 96 * kMiB;  // above what the window needs: the box, not the list
constexpr long long kSmallRooms = 8'000'000;
constexpr long long kSparseBytes = 5LL << 30;
constexpr long long kSparseRooms = (kSparseBytes - 8) / 10;
constexpr long long kNamedRooms = 40'000'000;
// Generous: the list is meant to do each in well under a second.
constexpr qint64 kPaintWithinMs = 10'000;   // the box shown to the box painted
constexpr qint64 kAnswerWithinMs = 10'000;  // OK to the window answering
// A window manager calls a window that leaves its ping unanswered for some
// seconds "not responding"; a posted event must get through within this.
constexpr qint64 kPingWithinMs = 1'000;
using testing_support::kPingEveryMs;
using testing_support::Pinger;
constexpr int kChildWithinS = 240;

// A whole small file written at once; false (with errno) when it can't be.
bool WriteFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  ::close(fd);
  errno = error;
  return written;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text, '\0');
  return text;
}

// Where this process's memory cgroup is: its directory and the hierarchy's
// version; nothing when there is none.
struct OwnGroup {
  std::string dir;
  bool v2 = false;
};

std::optional<OwnGroup> FindOwnGroup() {
  std::optional<std::string> v1_path;
  std::optional<std::string> v2_path;
  std::ifstream cgroups("/proc/self/cgroup");
  for (std::string line; std::getline(cgroups, line);) {
    const auto first = line.find(':');
    const auto second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
      continue;
    }
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    if (line.compare(0, first, "0") == 0 && second == first + 1) {
      v2_path = line.substr(second + 1);
    } else if (controllers.find(",memory,") != std::string::npos) {
      v1_path = line.substr(second + 1);
    }
  }
  std::ifstream mountinfo("/proc/self/mountinfo");
  for (std::string line; std::getline(mountinfo, line);) {
    // "id parent dev root mount-point options - type source super-options"
    std::istringstream fields(line);
    std::string id, parent, dev, root, point;
    fields >> id >> parent >> dev >> root >> point;
    const auto dash = line.find(" - ");
    if (dash == std::string::npos) {
      continue;
    }
    std::istringstream tail(line.substr(dash + 3));
    std::string type, source, options;
    tail >> type >> source >> options;
    const auto below = [&root](const std::string& path) {
      return root != "/" && path.starts_with(root) ? path.substr(root.size()) : path;
    };
    if (v1_path && type == "cgroup" &&
        ("," + options + ",").find(",memory,") != std::string::npos) {
      return OwnGroup{point + below(*v1_path), false};
    }
    if (!v1_path && v2_path && type == "cgroup2") {
      return OwnGroup{point + below(*v2_path), true};
    }
  }
  return std::nullopt;
}

// A memory cgroup for one child, made under this process's own group and
// removed with the object.
class MemoryGroup {
 public:
  // nullptr, with the reason in `why`, where none can be made.
  static std::unique_ptr<MemoryGroup> Make(long long limit, QString* why) {
    const std::optional<OwnGroup> own = FindOwnGroup();
    if (!own) {
      *why = "no memory cgroup is mounted";
      return nullptr;
    }
    if (own->v2) {
      if (ReadFile(own->dir + "/cgroup.controllers").find("memory") == std::string::npos) {
        *why = "cgroup v2 without the memory controller in " + QString::fromStdString(own->dir);
        return nullptr;
      }
      // A v2 group with processes of its own can't hand controllers down.
      if (!WriteFile(own->dir + "/cgroup.subtree_control", "+memory") &&
          ReadFile(own->dir + "/cgroup.subtree_control").find("memory") == std::string::npos) {
        *why = "can't enable the memory controller below " + QString::fromStdString(own->dir) +
               " (" + QString::fromLocal8Bit(std::strerror(errno)) +
               "); run the test in a cgroup of its own with delegation";
        return nullptr;
      }
    }
    auto group = std::unique_ptr<MemoryGroup>(new MemoryGroup);
    group->v2_ = own->v2;
    group->dir_ = own->dir + "/marrowick-oom-" + std::to_string(::getpid()) + "-" +
                  std::to_string(limit / kMiB);
    if (::mkdir(group->dir_.c_str(), 0755) != 0) {
      *why = "can't make a cgroup in " + QString::fromStdString(own->dir) + ": " +
             QString::fromLocal8Bit(std::strerror(errno)) + " (the test needs root)";
      return nullptr;
    }
    // v1: the memory limit alone; there is no swap for memory.memsw to bound.
    const std::string file = group->v2_ ? "/memory.max" : "/memory.limit_in_bytes";
    if (!WriteFile(group->dir_ + file, std::to_string(limit))) {
      *why = "can't set " + QString::fromStdString(group->dir_ + file);
      return nullptr;
    }
    return group;
  }

  ~MemoryGroup() {
    // Emptied once the child is gone; its page cache moves to the parent.
    for (int i = 0; i < 50 && ::rmdir(dir_.c_str()) != 0 && errno == EBUSY; ++i) {
      ::usleep(100'000);
    }
  }
  MemoryGroup(const MemoryGroup&) = delete;
  MemoryGroup& operator=(const MemoryGroup&) = delete;

  // Moves the calling process in ("0" is the writer).
  bool Enter() const { return WriteFile(dir_ + "/cgroup.procs", "0"); }

  // The most the group held, page cache included; -1 when not known.
  long long PeakBytes() const {
    const std::string peak = ReadFile(dir_ + (v2_ ? "/memory.peak" : "/memory.max_usage_in_bytes"));
    return peak.empty() ? -1 : std::stoll(peak);
  }

 private:
  MemoryGroup() = default;
  std::string dir_;
  bool v2_ = false;
};

// What the child saw, as "key=value" lines on a pipe.
using Report = QHash<QString, QString>;

// Whether the list's first rows, as the view has them, are in the list's
// order: a sample, as checking tens of millions of rows while the box is up
// would hold up the pings the test measures.
bool RowsInOrder(const ListBox& list) {
  const int rows = std::min(list.model()->rowCount(), 100'000);
  for (int row = 1; row < rows; ++row) {
    if (marrowick::CompareLines(list.Lines().Line(row - 1), list.Lines().Line(row)) > 0) {
      return false;
    }
  }
  return true;
}

// Opens the list's menu and takes "Copy all lines"; reports the box that
// shows, if any, and dismisses it.
QString CopyAllLines(ListBox& list) {
  QString text;
  bool taken = false;
  QTimer pick;
  QObject::connect(&pick, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->button(QMessageBox::Ok)->click();
      return;
    }
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
      return;
    }
    if (taken) {
      menu->close();  // a copy that was refused leaves the menu up here
      return;
    }
    for (QAction* action : menu->actions()) {
      if (action->text() == "Copy all lines") {
        taken = true;
        // Queued, as a click would come: this timer must be free to take the
        // box that may follow.
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
      }
    }
  });
  pick.start(5);
  QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5),
                         list.viewport()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(list.viewport(), &menu);
  QElapsedTimer waited;
  waited.start();
  while (text.isEmpty() && waited.elapsed() < kAnswerWithinMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return text;
}

// The child: the window, confined, reading the block. Exits 0 when it could
// run the read; the parent judges what it reports.
int Child(const std::string& path, const std::string& before, const MemoryGroup* group,
          qint64 watch_after_ok_ms, bool copy_all, int report) {
  if (group != nullptr && !group->Enter()) {
    return 20;
  }
  // Not the test's own reporting and crash handling: the parent reports.
  qInstallMessageHandler(nullptr);
  for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    std::signal(signal, SIG_DFL);
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "tst_out_of_memory";
  char* argv[] = {name, nullptr};
  Application application(argc, argv);
  application.SetTitle(QStringLiteral("Marrowick"));
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    return 21;
  }
  if (!before.empty()) {
    form.Edit2->setText(QString::fromStdString(before));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    if (!form.ListBox1->Lines().Sorted()) {
      return 24;
    }
  }
  form.Edit2->setText(QString::fromStdString(path));
  // Pinging before the cap: the pinger's thread, its stack and the arena its
  // first allocation reserves are the test's, not the program's to fit in.
  auto pinger = std::make_unique<Pinger>();
  QTest::qWait(3 * kPingEveryMs);
  if (group == nullptr) {
    const auto cap = static_cast<rlim_t>(testing_support::ProcessStatusBytes("VmSize") + kHeadroom);
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      return 22;
    }
  }

  QElapsedTimer clock;
  qint64 shown = -1;
  qint64 painted = -1;
  qint64 ok = -1;
  // The box's first showing and first paint, seen by the application.
  class BoxWatch : public QObject {
   public:
    BoxWatch(const QElapsedTimer& clock, qint64& shown, qint64& painted)
        : clock_(clock), shown_(shown), painted_(painted) {}
    bool eventFilter(QObject* receiver, QEvent* event) override {
      const auto* widget = qobject_cast<QWidget*>(receiver);
      if (widget != nullptr && qobject_cast<QMessageBox*>(widget->window()) != nullptr) {
        if (event->type() == QEvent::Show && shown_ < 0) {
          shown_ = clock_.elapsed();
          resident_at_show = testing_support::ProcessStatusBytes("VmRSS");
        } else if (event->type() == QEvent::Paint && painted_ < 0) {
          painted_ = clock_.elapsed();
        }
      }
      return false;
    }

    long long resident_at_show = 0;

   private:
    const QElapsedTimer& clock_;
    qint64& shown_;
    qint64& painted_;
  } watch(clock, shown, painted);
  application.installEventFilter(&watch);
  // OK once the box has been painted. A timer, not a queued call: the read
  // lets queued calls through while it runs, and holds timers until it is done.
  QString text;
  ListBox& list = *form.ListBox1;
  int rows_at_box = -1;
  std::uint64_t headroom_at_box = 0;
  bool in_order_at_box = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && (painted >= 0 || clock.elapsed() - shown > 3 * kPaintWithinMs)) {
      watcher.stop();
      text = box->text();
      // What the list shows behind the box.
      rows_at_box = list.model()->rowCount();
      in_order_at_box = !list.Lines().Sorted() || RowsInOrder(list);
      headroom_at_box = marrowick::MemoryHeadroom().Now().memory;
      ok = clock.elapsed();
      box->button(QMessageBox::Ok)->click();
    }
  });
  watcher.start(5);
  const auto click = std::chrono::steady_clock::now();
  clock.start();
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  application.removeEventFilter(&watch);

  // The window answers once its event loop turns, timers included.
  const auto wait = [&](const std::function<bool()>& done) {
    while (!done() && clock.elapsed() - ok < 3 * kAnswerWithinMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  };
  bool answered = false;
  QTimer turn;
  turn.setSingleShot(true);
  QObject::connect(&turn, &QTimer::timeout, [&answered] { answered = true; });
  turn.start(0);
  wait([&answered] { return answered; });
  const qint64 answer = clock.elapsed();
  // Pings go on being answered after OK, while the program idles.
  while (clock.elapsed() - ok < watch_after_ok_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  pinger->TakePending();
  const qint64 longest_ping = pinger->LongestWaitMs();
  const qint64 longest_ping_at = pinger->LongestEndedMs(click);
  pinger.reset();
  const QString copy_text = copy_all ? CopyAllLines(list) : QString();
  QElapsedTimer repaint;
  repaint.start();
  form.ListBox1->viewport()->repaint();

  const std::string_view first =
      list.Lines().Count() > 0 ? list.Lines().Line(0) : std::string_view();
  const QString lines[] = {
      "text=" + text,
      "click_to_box_ms=" + QString::number(shown),
      "box_painted_ms=" + QString::number(painted < 0 ? -1 : painted - shown),
      "ok_to_answer_ms=" + QString::number(answered && ok >= 0 ? answer - ok : -1),
      "repaint_ms=" + QString::number(repaint.elapsed()),
      "lines=" + QString::number(list.Lines().Count()),
      "rows_shown=" + QString::number(list.model()->rowCount()),
      "rows_at_box=" + QString::number(rows_at_box),
      "in_order_at_box=" + QString::number(in_order_at_box),
      "longest_ping_ms=" + QString::number(longest_ping),
      "longest_ping_at_ms=" + QString::number(longest_ping_at),
      "headroom_at_box=" + QString::number(headroom_at_box),
      "copy_text=" + copy_text,
      "sorted=" + QString::number(list.Lines().Sorted()),
      "first_line=" + QString::fromLatin1(
                          QByteArray(first.data(), static_cast<qsizetype>(first.size())).toHex()),
      "allocated=" + QString::number(list.Lines().AllocatedBytes()),
      // What showing the box and answering took on top of the list.
      "box_bytes=" +
          QString::number(testing_support::ProcessStatusBytes("VmHWM") - watch.resident_at_show),
  };
  QByteArray out;
  for (const QString& line : lines) {
    out += line.toUtf8() + '\n';
  }
  return ::write(report, out.data(), static_cast<std::size_t>(out.size())) == out.size() ? 0 : 23;
}

}  // namespace

class OutOfMemoryTest : public QObject {
  Q_OBJECT

 private slots:
  void refusal_data();
  void refusal();
};

void OutOfMemoryTest::refusal_data() {
  QTest::addColumn<qint64>("group_limit");  // 0: the address space is capped instead
  // After a first read the list is in sorted mode, and sorts what it kept
  // before the box shows: with scratch the list must have held back.
  QTest::addColumn<bool>("read_before");
  QTest::addColumn<QString>("block");  // "repeated", "sparse" or "names"
  QTest::addColumn<qint64>("watch_after_ok_ms");
  QTest::addColumn<bool>("copy_all");
  QTest::newRow("address space capped") << qint64{0} << false << "repeated" << qint64{0} << false;
  QTest::newRow("memory cgroup of 1 GiB")
      << qint64{1LL << 30} << false << "sparse" << qint64{0} << false;
  QTest::newRow("memory cgroup of 3 GiB")
      << qint64{3LL << 30} << false << "sparse" << qint64{0} << false;
  QTest::newRow("memory cgroup of 1 GiB, after a read")
      << qint64{1LL << 30} << true << "sparse" << qint64{0} << false;
  // Real names: the keyed sort's ties go on past the first key, and copying
  // every line would take more than the group has left.
  QTest::newRow("memory cgroup of 1 GiB, after a read, named rooms, then Copy all lines")
      << qint64{1LL << 30} << true << "names" << qint64{10'000} << true;
}

void OutOfMemoryTest::refusal() {
  QFETCH(qint64, group_limit);
  QFETCH(bool, read_before);
  QFETCH(QString, block);
  QFETCH(qint64, watch_after_ok_ms);
  QFETCH(bool, copy_all);
  const testing_support::TempDir dir;
  const std::string before =
      read_before ? dir.Write("before.srb", testing_support::Block({{2, "b"}, {1, "a"}})) : "";
  std::string path;
  long long rooms = 0;
  std::string first_line;
  if (block == "repeated") {
    // Room 0 with an empty name, over and over: small to write, large to list.
    path = (dir.path() / "huge.srb").string();
    std::ofstream out(path, std::ios::binary);
    const std::string record = std::string(1, '\0') + std::string(9, '\xFF');
    out << std::string(8, 'H');
    for (long long i = 0; i < kSmallRooms; ++i) {
      out << record;
    }
    rooms = kSmallRooms;
    first_line = "Room 00: ";
  } else if (block == "sparse") {
    // Zeros: room 0 named by nine 0xFF bytes, 536 million times.
    path = (dir.path() / "sparse.srb").string();
    std::ofstream(path).close();
    QCOMPARE(::truncate(path.c_str(), kSparseBytes), 0);
    rooms = kSparseRooms;
    first_line = "Room 00: " + std::string(9, '\xFF');
  } else {
    path = (dir.path() / "named.srb").string();
    QVERIFY(testing_support::WriteRandomBlock(path, kNamedRooms));
    rooms = kNamedRooms;
  }
  std::unique_ptr<MemoryGroup> group;
  if (group_limit != 0) {
    QString why;
    group = MemoryGroup::Make(group_limit, &why);
    if (!group) {
      QSKIP(qPrintable("no memory cgroup to run in: " + why));
    }
  }

  int pipe_fds[2];
  QCOMPARE(::pipe2(pipe_fds, O_CLOEXEC), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    ::_exit(Child(path, before, group.get(), watch_after_ok_ms, copy_all, pipe_fds[1]));
  }
  ::close(pipe_fds[1]);
  QByteArray out;
  QElapsedTimer waited;
  waited.start();
  int status = 0;
  pid_t done = 0;
  while (done == 0 && waited.elapsed() < kChildWithinS * 1000LL) {
    pollfd readable{pipe_fds[0], POLLIN, 0};
    if (::poll(&readable, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t count = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (count > 0) {
        out.append(buffer, count);
      }
    }
    done = ::waitpid(child, &status, WNOHANG);
  }
  ::close(pipe_fds[0]);
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    QFAIL(qPrintable(QString("the child did not finish in %1 s").arg(kChildWithinS)));
  }
  const long long peak = group ? group->PeakBytes() : -1;

  QVERIFY2(!WIFSIGNALED(status),
           qPrintable(QString("the child died of signal %1%2")
                          .arg(WTERMSIG(status))
                          .arg(WTERMSIG(status) == SIGKILL ? " (the kernel's OOM killer?)" : "")));
  QCOMPARE(WEXITSTATUS(status), 0);
  Report report;
  for (const QByteArray& line : out.split('\n')) {
    const qsizetype equals = line.indexOf('=');
    if (equals > 0) {
      report.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
  }
  const long long lines = report.value("lines").toLongLong();
  qInfo(
      "lines kept %lld of %lld, %.1f bytes held each; click to box %s ms, box painted %s ms "
      "later, OK to the window answering %s ms, list repainted in %s ms; box and answer took "
      "%.1f MiB more; group peak %.0f MiB; longest wait of a ping %s ms (ending %s ms after "
      "the click); memory left with the box up %.0f MiB",
      lines, rooms,
      report.value("allocated").toDouble() / static_cast<double>(std::max(1LL, lines)),
      qPrintable(report.value("click_to_box_ms")), qPrintable(report.value("box_painted_ms")),
      qPrintable(report.value("ok_to_answer_ms")), qPrintable(report.value("repaint_ms")),
      report.value("box_bytes").toDouble() / kMiB,
      peak < 0 ? -1.0 : static_cast<double>(peak) / kMiB,
      qPrintable(report.value("longest_ping_ms")), qPrintable(report.value("longest_ping_at_ms")),
      report.value("headroom_at_box").toDouble() / kMiB);

  QCOMPARE(report.value("text"), QString("Unable to insert a line."));
  QVERIFY2(report.value("click_to_box_ms").toLongLong() >= 0, "the box's event loop never ran");
  const qint64 painted = report.value("box_painted_ms").toLongLong();
  QVERIFY2(painted >= 0 && painted <= kPaintWithinMs, "the box was not painted in time");
  const qint64 answered = report.value("ok_to_answer_ms").toLongLong();
  QVERIFY2(answered >= 0 && answered <= kAnswerWithinMs, "the window did not answer after OK");
  // The first lines of the file, all shown; in file order on a first read.
  QVERIFY(lines > 0 && lines < rooms);
  QCOMPARE(report.value("rows_shown").toLongLong(), lines);
  // Shown before the box, in the order they keep.
  QCOMPARE(report.value("rows_at_box").toLongLong(), lines);
  QCOMPARE(report.value("in_order_at_box"), QString("1"));
  QCOMPARE(report.value("sorted"), QString(read_before ? "1" : "0"));
  if (!first_line.empty()) {
    QCOMPARE(report.value("first_line"),
             QString::fromLatin1(QByteArray::fromStdString(first_line).toHex()));
  }
  const qint64 longest_ping = report.value("longest_ping_ms").toLongLong();
  QVERIFY2(longest_ping >= 0 && longest_ping <= kPingWithinMs,
           "the window left a ping unanswered too long");
  if (copy_all) {
    QCOMPARE(report.value("copy_text"), QString("Not enough memory to copy the lines."));
  }
  if (group_limit != 0) {
    // The group's page cache didn't pass for memory taken: the lines held
    // come near what the limit leaves them.
    QVERIFY2(report.value("allocated").toLongLong() >= group_limit / 3,
             qPrintable(report.value("allocated")));
    // Nor did it crowd the list out: the group never came near its limit,
    // where the kernel starts taking pages back (the group's peak stops just
    // short of the limit itself).
    QVERIFY2(peak > 0 && peak < group_limit - 16 * kMiB, qPrintable(QString::number(peak)));
  }
}

QTEST_APPLESS_MAIN(OutOfMemoryTest)
#include "tst_out_of_memory.moc"
