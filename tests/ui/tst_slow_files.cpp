// A file system slow to answer never freezes the window. Each row mounts a
// FUSE file system (tests/support/slow_fs.py) whose lookups or first reads
// wait, and has the window read from it: while the open or the read stalls,
// an event posted to the window from another thread (a window manager's
// ping) must be taken within kPingWithinMs, and the lines or the error box
// come as from any other file. Needs root (or a user allowed to mount FUSE),
// /dev/fuse and Debian's python3-fuse; elsewhere the rows are skipped, saying
// why.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <string>

#include "qt/application.h"
#include "qt/listbox/listbox.h"
#include "support/pinger.h"
#include "support/test_files.h"
#include "ui/qt/Unit1.h"

namespace {

constexpr qint64 kPingWithinMs = 1'000;
constexpr int kMountWithinMs = 10'000;

// The slow file system over `source`, mounted at `mountpoint` while the
// object lives.
class SlowMount {
 public:
  SlowMount(const std::filesystem::path& source, const std::filesystem::path& mountpoint,
            double lookup_s, double read_s)
      : mountpoint_(mountpoint) {
    std::filesystem::create_directories(mountpoint);
    device_ = Device();
    server_.setProcessChannelMode(QProcess::ForwardedChannels);
    server_.start("/usr/bin/python3", {MARROWICK_SLOW_FS, QString::fromStdString(source.string()),
                                       QString::fromStdString(mountpoint.string()),
                                       QString::number(lookup_s), QString::number(read_s)});
    QElapsedTimer waited;
    waited.start();
    // Mounted once the mount point is another file system's root.
    while (waited.elapsed() < kMountWithinMs && server_.state() != QProcess::NotRunning &&
           Device() == device_) {
      QTest::qWait(20);
    }
    mounted_ = Device() != device_;
  }
  ~SlowMount() {
    if (mounted_) {
      QProcess::execute("fusermount3", {"-u", "-z", QString::fromStdString(mountpoint_.string())});
    }
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
      server_.kill();
      server_.waitForFinished();
    }
  }
  SlowMount(const SlowMount&) = delete;
  SlowMount& operator=(const SlowMount&) = delete;

  bool mounted() const { return mounted_; }

 private:
  dev_t Device() const {
    struct stat status = {};
    return ::stat(mountpoint_.c_str(), &status) == 0 ? status.st_dev : 0;
  }

  std::filesystem::path mountpoint_;
  QProcess server_;
  dev_t device_ = 0;
  bool mounted_ = false;
};

// Why the rows can't run here, if they can't.
QString WhyNoFuse() {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    return "no /dev/fuse to open";
  }
  if (QProcess::execute("/usr/bin/python3", {"-c", "import fuse"}) != 0) {
    return "no python3-fuse";
  }
  if (QProcess::execute("sh", {"-c", "command -v fusermount3 >/dev/null"}) != 0) {
    return "no fusermount3 (Debian's fuse3)";
  }
  return {};
}

}  // namespace

class SlowFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (const QString why = WhyNoFuse(); !why.isEmpty()) {
      QSKIP(qPrintable("no FUSE file system can be mounted here: " + why));
    }
  }

  void stalls_data() {
    QTest::addColumn<double>("lookup_s");
    QTest::addColumn<double>("read_s");
    QTest::addColumn<bool>("missing");
    QTest::newRow("the open waits 10 s") << 10.0 << 0.0 << false;
    QTest::newRow("the first read waits 10 s") << 0.0 << 10.0 << false;
    QTest::newRow("a missing file, the lookup waits 5 s") << 5.0 << 0.0 << true;
  }

  void stalls() {
    QFETCH(double, lookup_s);
    QFETCH(double, read_s);
    QFETCH(bool, missing);
    const testing_support::TempDir dir;
    std::filesystem::create_directories(dir.path() / "source");
    const std::string name = "source/rooms.srb";
    dir.Write(name, testing_support::Block({{12, "Hall"}, {3, "Attic"}}));
    const SlowMount mount(dir.path() / "source", dir.path() / "slow", lookup_s, read_s);
    QVERIFY2(mount.mounted(), "the slow file system did not mount");

    int argc = 1;
    char program[] = "tst_slow_files";
    char* argv[] = {program, nullptr};
    Application application(argc, argv);
    application.SetTitle(QStringLiteral("Marrowick"));
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.ListBox1->Lines().Add("Room 99: before");
    const std::string path = (dir.path() / "slow" / (missing ? "gone.srb" : "rooms.srb")).string();
    form.Edit2->setText(QString::fromStdString(path));

    QString box_text;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        box_text = box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    watcher.start(5);
    QElapsedTimer clock;
    testing_support::Pinger pinger;
    clock.start();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    const qint64 read_ms = clock.elapsed();
    QTest::qWait(100);
    pinger.TakePending();
    qInfo("the read took %lld ms; longest wait of a ping %lld ms", read_ms, pinger.LongestWaitMs());

    // The stall was real: the read waited on the file system.
    QVERIFY(read_ms >= 1000 * static_cast<qint64>(lookup_s + read_s) - 100);
    QVERIFY2(pinger.LongestWaitMs() <= kPingWithinMs, "the window left a ping unanswered too long");
    if (missing) {
      QCOMPARE(box_text, QString::fromStdString("Cannot open file " + path + "."));
      QCOMPARE(form.ListBox1->Lines().Count(), 1);
    } else {
      QCOMPARE(box_text, QString());
      QCOMPARE(form.ListBox1->Lines().Count(), 2);
      QCOMPARE(form.ListBox1->Lines().Line(0), std::string_view("Room 03: Attic"));
    }
  }
};

QTEST_APPLESS_MAIN(SlowFilesTest)
#include "tst_slow_files.moc"
