// Running out of memory while the list fills is a refusal, not a crash: in a
// child process whose address space is capped just above what the window
// needs, reading a block too large for the cap shows "Unable to insert a
// line." and keeps the lines added so far.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/process_status.h"
#include "support/test_files.h"
#include "ui/Unit1.h"
#include "ui/application.h"
#include "ui/listbox/listbox.h"

namespace {

constexpr long long kHeadroom = 96LL << 20;  // enough for the box, not the list
constexpr int kRooms = 8'000'000;            // about 300 MB of list

// The child: the window, capped, reading the block. Exit status 0 when the
// refusal was shown and the lines before it kept.
int Child(int argc, char** argv, const std::string& path) {
  Application application(argc, argv);
  application.SetTitle(QStringLiteral("Marrowick"));
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    return 10;
  }
  form.Edit2->setText(QString::fromStdString(path));

  const rlimit cap{static_cast<rlim_t>(testing_support::ProcessStatusBytes("VmSize") + kHeadroom),
                   static_cast<rlim_t>(testing_support::ProcessStatusBytes("VmSize") + kHeadroom)};
  if (::setrlimit(RLIMIT_AS, &cap) != 0) {
    return 11;
  }
  QString shown;
  QTimer::singleShot(0, [&shown] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  QCoreApplication::processEvents();

  const int count = form.ListBox1->Count();
  std::printf("box: \"%s\", lines kept: %d of %d, sorted: %d\n", qPrintable(shown), count, kRooms,
              form.ListBox1->Sorted());
  if (shown != "Unable to insert a line.") {
    return 12;
  }
  if (count <= 0 || count >= kRooms || form.ListBox1->Sorted()) {
    return 13;
  }
  // The kept lines are the first ones of the file, in file order.
  return form.ListBox1->Line(0) == "Room 00: " ? 0 : 14;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const testing_support::TempDir dir;
  // Room 0 with an empty name, over and over: small to write, large to list.
  const std::string path = (dir.path() / "huge.srb").string();
  {
    std::ofstream out(path, std::ios::binary);
    const std::string record = std::string(1, '\0') + std::string(9, '\xFF');
    out << std::string(8, 'H');
    for (int i = 0; i < kRooms; ++i) {
      out << record;
    }
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(Child(argc, argv, path));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    std::printf("FAIL: the child died of signal %d\n", WTERMSIG(status));
    return 1;
  }
  std::printf("%s: exit status %d\n", WEXITSTATUS(status) == 0 ? "PASS" : "FAIL",
              WEXITSTATUS(status));
  return WEXITSTATUS(status);
}
