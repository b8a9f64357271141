// The read command on a block of 1,000,000 rooms (or ROOMS), offscreen: the
// time from the click to the sorted list painted, against
//   roomnames -0 FILE | LC_ALL=C sort -f -z > /dev/null
// on the same file in the same run, and the peak memory the list grows by per
// line; with the processors it may run on (taskset narrows them, for the
// pipeline too) and the threads the sort took. Targets: a ratio of at most
// 0.20 (0.15 from 10,000,000 rooms on), for the first click and for the same
// click again, and at most 32 bytes per line (28 from 10,000,000 rooms on);
// on 8 processors or more a ratio of at most 0.10 (0.08 and 0.30 s from
// 10,000,000 rooms on). Exits 1 when a target is missed.
// Usage: read_command_bench ROOMNAMES MAKE_BLOCK [ROOMS]
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "listcore/line_sort.h"
#include "os/processors.h"
#include "qt/application.h"
#include "qt/listbox/listbox.h"
#include "support/process_status.h"
#include "ui/qt/Unit1.h"

namespace {

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: read_command_bench ROOMNAMES MAKE_BLOCK [ROOMS]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string roomnames = argv[1];
  const std::string make_block = argv[2];
  const std::string rooms = argc > 3 ? argv[3] : "1000000";
  const auto block = std::filesystem::temp_directory_path() / "marrowick-bench.srb";
  if (std::system((make_block + " " + rooms + " " + block.string()).c_str()) != 0) {
    return 1;
  }

  int app_argc = 1;
  Application application(app_argc, argv);
  application.SetTitle(QStringLiteral("Marrowick"));
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) {
    return 1;
  }
  form.Edit2->setText(QString::fromStdString(block.string()));

  const long long before = testing_support::ProcessStatusBytes("VmHWM");
  const double window = Seconds([&] {
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    form.ListBox1->repaint();  // the sorted list shown, not just stored
    QCoreApplication::processEvents();
  });
  const long long grown = testing_support::ProcessStatusBytes("VmHWM") - before;
  const long long lines = form.ListBox1->Lines().Count();
  const unsigned sort_threads = marrowick::LastSortThreads();
  // Again, now that the list is sorted: every line goes to its sorted place.
  const double again = Seconds([&] {
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    form.ListBox1->repaint();
    QCoreApplication::processEvents();
  });

  const std::string pipeline =
      roomnames + " -0 " + block.string() + " | LC_ALL=C sort -f -z > /dev/null";
  double sort = 1e9;
  for (int i = 0; i < 3; ++i) {
    sort = std::min(sort, Seconds([&] { (void)std::system(pipeline.c_str()); }));
  }
  std::filesystem::remove(block);

  const bool big = lines >= 10'000'000;
  const unsigned cores = marrowick::UsableProcessors();
  const bool many = cores >= 8;
  const double ratio_target = many ? (big ? 0.08 : 0.10) : (big ? 0.15 : 0.20);
  const double seconds_target = many && big ? 0.30 : 1e9;
  const double per_line_target = big ? 28 : 32;
  const double ratio = window / sort;
  const double per_line = static_cast<double>(grown) / static_cast<double>(lines);
  std::printf("lines                  %lld\n", lines);
  std::printf("cores                  %u (of %u on the machine)\n", cores,
              std::thread::hardware_concurrency());
  std::printf("threads of the sort    %u\n", sort_threads);
  if (seconds_target < 1e9) {
    std::printf("click to sorted list   %.3f s  (target <= %.2f s)\n", window, seconds_target);
  } else {
    std::printf("click to sorted list   %.3f s\n", window);
  }
  std::printf("the same click again   %.3f s\n", again);
  std::printf("roomnames | sort -f    %.3f s\n", sort);
  std::printf("ratio                  %.3f  (target <= %.2f)\n", ratio, ratio_target);
  std::printf("ratio again            %.3f  (target <= %.2f)\n", again / sort, ratio_target);
  std::printf("peak memory growth     %.1f MB, %.1f bytes per line  (target <= %.0f)\n",
              static_cast<double>(grown) / 1e6, per_line, per_line_target);
  return ratio <= ratio_target && again / sort <= ratio_target && per_line <= per_line_target &&
                 window <= seconds_target
             ? 0
             : 1;
}
