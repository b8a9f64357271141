// Painting never waits for a thread that can't be had. Qt's raster engine
// shares large fills out to a thread pool; under an address-space limit a new
// pool thread can't get its stack, and a fill that waits for it waits for
// ever. Each row starts the application object in a child process, caps the
// address space so that not one more thread can start (checked), and paints
// fills large enough to be shared out: the child must finish.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "qt/application.h"
#include "support/process_status.h"

namespace {

constexpr long long kMiB = 1LL << 20;
constexpr int kChildWithinS = 30;

// Exits 0 when every fill was painted; 30 and up when the row could not be
// set up.
int Child(int pool_threads, int fills) {
  qInstallMessageHandler(nullptr);
  std::signal(SIGABRT, SIG_DFL);
  // As big a pool as a many-core machine's, whatever this one has.
  QThreadPool::globalInstance()->setMaxThreadCount(pool_threads);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "tst_paint_threads";
  char* argv[] = {name, nullptr};
  Application application(argc, argv);
  QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  // Room for the fills' buffers, none for a thread's stack.
  const auto cap = static_cast<rlim_t>(testing_support::ProcessStatusBytes("VmSize") + 4 * kMiB);
  const rlimit limit{cap, cap};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) {
    return 30;
  }
  // Threads that may still fit (stacks the system kept from threads that
  // ended, say) are taken and held, until one more can't start.
  constexpr int kMostHeld = 64;
  std::atomic<bool> release = false;
  std::vector<std::thread> held;
  const auto let_go = qScopeGuard([&] {
    release = true;
    for (std::thread& thread : held) {
      thread.join();
    }
  });
  bool capped = false;
  try {
    while (held.size() < kMostHeld) {
      held.emplace_back([&release] {
        while (!release) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
    }
  } catch (const std::system_error&) {
    capped = true;
  }
  if (!capped) {
    return 31;  // the limit lets threads start: the row would prove nothing
  }
  QPainter painter(&image);
  for (int i = 0; i < fills; ++i) {
    QLinearGradient gradient(0, 0, 512, 512 - i);
    gradient.setColorAt(0, Qt::blue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
  }
  painter.end();
  return image.pixelColor(256, 256) != QColor(Qt::white) ? 0 : 32;
}

}  // namespace

class PaintThreadsTest : public QObject {
  Q_OBJECT

 private slots:
  void fillsAtTheLimit_data() {
    QTest::addColumn<int>("pool_threads");
    QTest::addColumn<int>("fills");
    QTest::newRow("the pool of a 2-core machine") << 2 << 50;
    QTest::newRow("the pool of a 32-core machine") << 32 << 50;
  }

  void fillsAtTheLimit() {
    QFETCH(int, pool_threads);
    QFETCH(int, fills);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::_exit(Child(pool_threads, fills));
    }
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    pid_t done = 0;
    while (done == 0 && waited.elapsed() < kChildWithinS * 1000LL) {
      QTest::qSleep(50);
      done = ::waitpid(child, &status, WNOHANG);
    }
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      QFAIL(qPrintable(QString("the fills did not end in %1 s").arg(kChildWithinS)));
    }
    QVERIFY2(WIFEXITED(status), qPrintable(QString("signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 0);
  }
};

QTEST_APPLESS_MAIN(PaintThreadsTest)
#include "tst_paint_threads.moc"
