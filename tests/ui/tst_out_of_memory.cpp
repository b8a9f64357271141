// Running out of memory while the list fills is a refusal, not a crash. Each
// row runs the window in a child process confined one way and has it read a
// block too large for that. "Unable to insert a line." must show in a box
// that is painted and answers, the lines read before must stay (unsorted, as
// on any first read), and the window must answer again soon after OK.
//  - address space: RLIMIT_AS just above what the window needs, and a block of
//    8,000,000 rooms (80 MB on disk);
//  - memory: a memory cgroup of 1 GiB or of 3 GiB made under the test's own
//    group, and a 5 GiB sparse block (536,870,911 rooms, 18-byte lines), whose
//    page cache is charged to the group too. Linux overcommits, so there no
//    allocation fails: a list that doesn't look first is killed by the kernel.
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
#include <QElapsedTimer>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "support/process_status.h"
#include "support/test_files.h"
#include "ui/Unit1.h"
#include "ui/application.h"
#include "ui/listbox/listbox.h"

namespace {

constexpr long long kMiB = 1LL << 20;
constexpr long long kHeadroom = 96 * kMiB;  // above what the window needs: the box, not the list
constexpr long long kSmallRooms = 8'000'000;
constexpr long long kSparseBytes = 5LL << 30;
constexpr long long kSparseRooms = (kSparseBytes - 8) / 10;
// Generous: the list is meant to do each in well under a second.
constexpr qint64 kPaintWithinMs = 10'000;   // the box shown to the box painted
constexpr qint64 kAnswerWithinMs = 10'000;  // OK to the window answering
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

// The child: the window, confined, reading the block. Exits 0 when it could
// run the read; the parent judges what it reports.
int Child(const std::string& path, const std::string& before, const MemoryGroup* group,
          int report) {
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
    if (!form.ListBox1->Sorted()) {
      return 24;
    }
  }
  form.Edit2->setText(QString::fromStdString(path));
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
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr && (painted >= 0 || clock.elapsed() - shown > 3 * kPaintWithinMs)) {
      watcher.stop();
      text = box->text();
      ok = clock.elapsed();
      box->button(QMessageBox::Ok)->click();
    }
  });
  watcher.start(5);
  clock.start();
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  application.removeEventFilter(&watch);

  // The window answers once it shows the lines it kept (sorting them first
  // after an earlier read) and its event loop turns, timers included.
  ListBox& list = *form.ListBox1;
  const auto wait = [&](const std::function<bool()>& done) {
    while (!done() && clock.elapsed() - ok < 3 * kAnswerWithinMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  };
  wait([&list] { return list.model()->rowCount() == list.Count(); });
  bool answered = false;
  QTimer turn;
  turn.setSingleShot(true);
  QObject::connect(&turn, &QTimer::timeout, [&answered] { answered = true; });
  turn.start(0);
  wait([&answered] { return answered; });
  const qint64 answer = clock.elapsed();
  QElapsedTimer repaint;
  repaint.start();
  form.ListBox1->viewport()->repaint();

  const std::string_view first = list.Count() > 0 ? list.Line(0) : std::string_view();
  const QString lines[] = {
      "text=" + text,
      "click_to_box_ms=" + QString::number(shown),
      "box_painted_ms=" + QString::number(painted < 0 ? -1 : painted - shown),
      "ok_to_answer_ms=" + QString::number(answered && ok >= 0 ? answer - ok : -1),
      "repaint_ms=" + QString::number(repaint.elapsed()),
      "lines=" + QString::number(list.Count()),
      "rows_shown=" + QString::number(list.model()->rowCount()),
      "sorted=" + QString::number(list.Sorted()),
      "first_line=" + QString::fromLatin1(
                          QByteArray(first.data(), static_cast<qsizetype>(first.size())).toHex()),
      "allocated=" + QString::number(list.AllocatedBytes()),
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
  // once the box is gone: that needs memory the list must have held back.
  QTest::addColumn<bool>("read_before");
  QTest::newRow("address space capped") << qint64{0} << false;
  QTest::newRow("memory cgroup of 1 GiB") << qint64{1LL << 30} << false;
  QTest::newRow("memory cgroup of 3 GiB") << qint64{3LL << 30} << false;
  QTest::newRow("memory cgroup of 1 GiB, after a read") << qint64{1LL << 30} << true;
}

void OutOfMemoryTest::refusal() {
  QFETCH(qint64, group_limit);
  QFETCH(bool, read_before);
  const testing_support::TempDir dir;
  const std::string before =
      read_before ? dir.Write("before.srb", testing_support::Block({{2, "b"}, {1, "a"}})) : "";
  std::string path;
  long long rooms = 0;
  std::string first_line;
  if (group_limit == 0) {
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
  } else {
    // Zeros: room 0 named by nine 0xFF bytes, 536 million times.
    path = (dir.path() / "sparse.srb").string();
    std::ofstream(path).close();
    QCOMPARE(::truncate(path.c_str(), kSparseBytes), 0);
    rooms = kSparseRooms;
    first_line = "Room 00: " + std::string(9, '\xFF');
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
    ::_exit(Child(path, before, group.get(), pipe_fds[1]));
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
      "%.1f MiB more; group peak %.0f MiB",
      lines, rooms,
      report.value("allocated").toDouble() / static_cast<double>(std::max(1LL, lines)),
      qPrintable(report.value("click_to_box_ms")), qPrintable(report.value("box_painted_ms")),
      qPrintable(report.value("ok_to_answer_ms")), qPrintable(report.value("repaint_ms")),
      report.value("box_bytes").toDouble() / kMiB,
      peak < 0 ? -1.0 : static_cast<double>(peak) / kMiB);

  QCOMPARE(report.value("text"), QString("Unable to insert a line."));
  QVERIFY2(report.value("click_to_box_ms").toLongLong() >= 0, "the box's event loop never ran");
  const qint64 painted = report.value("box_painted_ms").toLongLong();
  QVERIFY2(painted >= 0 && painted <= kPaintWithinMs, "the box was not painted in time");
  const qint64 answered = report.value("ok_to_answer_ms").toLongLong();
  QVERIFY2(answered >= 0 && answered <= kAnswerWithinMs, "the window did not answer after OK");
  // The first lines of the file, all shown; in file order on a first read.
  QVERIFY(lines > 0 && lines < rooms);
  QCOMPARE(report.value("rows_shown").toLongLong(), lines);
  QCOMPARE(report.value("sorted"), QString(read_before ? "1" : "0"));
  QCOMPARE(report.value("first_line"),
           QString::fromLatin1(QByteArray::fromStdString(first_line).toHex()));
  if (group_limit != 0) {
    // The group's page cache didn't pass for memory taken: the lines held
    // come near what the limit leaves them.
    QVERIFY2(report.value("allocated").toLongLong() >= group_limit / 3,
             qPrintable(report.value("allocated")));
  }
}

QTEST_APPLESS_MAIN(OutOfMemoryTest)
#include "tst_out_of_memory.moc"
