// The list box with 1,000,000 room lines, against the command-line pipeline
// `roomnames -0 FILE | LC_ALL=C sort -f -z` on the same file.
//
//   QT_QPA_PLATFORM=offscreen bench/listbox/listbox_bench
//
// BM_ReadSortShow is the window's read: file to sorted list painted; it must
// not be slower than BM_Pipeline. BM_Memory reports bytes per line: held by
// the list (allocated), resident after, and the resident peak on the way.
// BM_ShowBatch is the view taking a batch of lines, unsorted (what a read
// refused half-way shows behind its box): it must not grow with the lines;
// BM_ShowBatchQListView is Qt's QListView with uniform item sizes doing the
// same, the figure that justifies a view of our own.
// BM_MemoryHeadroom is one look at the memory left, which the list takes every
// 8 MiB of lines (about 200,000 room lines).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "os/memory_headroom.h"
#include "qt/listbox/listbox.h"
#include "roomnames/decode.h"
#include "roomnames/read_room_lines.h"
#include "support/process_status.h"

namespace {

constexpr std::int64_t kRooms = 1'000'000;

// Random rooms with names of 0 to 9 letters, the first one a capital, as the
// other benchmarks' blocks have; with `longest`, rooms 100 to 255 with nine
// letters: 19-byte lines.
std::vector<std::uint8_t> MakeBlock(std::int64_t rooms, bool longest = false) {
  std::mt19937_64 random(1214);
  std::vector<std::uint8_t> block(8, 0);
  for (std::int64_t i = 0; i < rooms; ++i) {
    const std::uint64_t bits = random();
    block.push_back(static_cast<std::uint8_t>(longest ? 100 + bits % 156 : bits));
    const unsigned length = longest ? 9 : static_cast<unsigned>((bits >> 8) % 10);
    for (unsigned k = 0; k < 9; ++k) {
      const char letter = static_cast<char>((k == 0 ? 'A' : 'a') + (bits >> (12 + 5 * k)) % 26);
      block.push_back(k < length ? static_cast<std::uint8_t>(~letter) : 0xFF);
    }
  }
  block.push_back(0);
  return block;
}

std::string WriteBlock(bool longest) {
  const auto file =
      std::filesystem::temp_directory_path() /
      ("listbox_bench_" + std::to_string(::getpid()) + (longest ? "_19" : "") + ".srb");
  const auto block = MakeBlock(kRooms, longest);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(block.data()),
             static_cast<std::streamsize>(block.size()));
  return file.string();
}

const std::string& BlockFile(bool longest = false) {
  static const std::string mixed = WriteBlock(false);
  static const std::string full = WriteBlock(true);
  return longest ? full : mixed;
}

void Read(ListBox& box, bool longest = false) {
  const marrowick::LineList::Batch batch(box.Lines());
  marrowick::ReadRoomLines(BlockFile(longest),
                           [&](std::string_view line) { box.Lines().Add(line); });
  box.Lines().SetSorted(true);
}

void Show(ListBox& box) {
  QApplication::processEvents();
  box.viewport()->repaint();
}

void BM_Pipeline(benchmark::State& state) {
  const std::string command = std::string("'") + ROOMNAMES_BIN + "' -0 '" + BlockFile() +
                              "' | LC_ALL=C sort -f -z > /dev/null";
  for ([[maybe_unused]] auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pipeline failed");
      break;
    }
  }
}
BENCHMARK(BM_Pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadSortShow(benchmark::State& state) {
  ListBox box;
  box.resize(400, 600);
  box.show();
  Show(box);
  for ([[maybe_unused]] auto _ : state) {
    Read(box);
    Show(box);
  }
  state.SetItemsProcessed(state.iterations() * box.Lines().Count());
}
BENCHMARK(BM_ReadSortShow)->Unit(benchmark::kMillisecond)->UseRealTime();

// The list alone: lines already in memory, added and sorted.
void BM_AddAndSort(benchmark::State& state) {
  const auto block = MakeBlock(kRooms);
  std::vector<char> bytes;
  std::vector<std::size_t> ends;
  marrowick::DecodeRoomLines(block, [&](std::string_view line) {
    bytes.insert(bytes.end(), line.begin(), line.end());
    ends.push_back(bytes.size());
  });
  ListBox box;
  for ([[maybe_unused]] auto _ : state) {
    const marrowick::LineList::Batch batch(box.Lines());
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      box.Lines().Add(std::string_view(bytes.data() + begin, end - begin));
      begin = end;
    }
    box.Lines().SetSorted(true);
  }
  state.SetItemsProcessed(state.iterations() * box.Lines().Count());
}
BENCHMARK(BM_AddAndSort)->Unit(benchmark::kMillisecond);

// Argument 1: 19-byte lines.
void BM_Memory(benchmark::State& state) {
  const bool longest = state.range(0) != 0;
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    auto box = std::make_unique<ListBox>();
    box->resize(400, 600);
    box->show();
    Show(*box);
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak
    const long long before = testing_support::ProcessStatusBytes("VmRSS");
    state.ResumeTiming();
    Read(*box, longest);
    Show(*box);
    state.PauseTiming();
    const double lines = box->Lines().Count();
    double bytes = 0;
    for (int row = 0; row < box->Lines().Count(); ++row) {
      bytes += static_cast<double>(box->Lines().Line(row).size());
    }
    state.counters["line_B"] = bytes / lines;
    state.counters["allocated_B_per_line"] =
        static_cast<double>(box->Lines().AllocatedBytes()) / lines;
    state.counters["resident_B_per_line"] =
        static_cast<double>(testing_support::ProcessStatusBytes("VmRSS") - before) / lines;
    state.counters["peak_B_per_line"] =
        static_cast<double>(testing_support::ProcessStatusBytes("VmHWM") - before) / lines;
    box.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);

// A batch of `rows` lines shown at once by `view`, a ListBox or a QListView
// over the same lines: the time to show it, and the memory the view takes per
// row on top of the lines.
template <typename View>
void ShowBatch(benchmark::State& state, View& view, ListBox& lines) {
  view.resize(400, 600);
  view.show();
  QApplication::processEvents();
  long long view_bytes = 0;
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    std::optional<marrowick::LineList::Batch> batch(lines.Lines());
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      lines.Lines().Add("Room 00: \xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    }
    malloc_trim(0);
    const long long before = testing_support::ProcessStatusBytes("VmRSS");
    state.ResumeTiming();
    batch.reset();  // the view takes every line at once
    view.repaint();
    QApplication::processEvents();
    state.PauseTiming();
    // The most of any round: a view may keep what it built from one to the next.
    view_bytes = std::max(view_bytes, testing_support::ProcessStatusBytes("VmRSS") - before);
    state.ResumeTiming();
  }
  const auto rows = static_cast<double>(view.model()->rowCount());
  state.counters["rows"] = rows;
  state.counters["view_B_per_row"] = static_cast<double>(view_bytes) / std::max(1.0, rows);
}

// Argument: lines in the batch.
void BM_ShowBatch(benchmark::State& state) {
  ListBox box;
  ShowBatch(state, box, box);
}
BENCHMARK(BM_ShowBatch)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(30'000'000);

// Qt's own list view with rows of one height, over the same model: what
// ListBox is measured against.
void BM_ShowBatchQListView(benchmark::State& state) {
  ListBox lines;
  QListView view;
  view.setUniformItemSizes(true);
  view.setModel(lines.model());
  ShowBatch(state, view, lines);
}
BENCHMARK(BM_ShowBatchQListView)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5)
    ->Arg(1'000'000)
    ->Arg(10'000'000);

void BM_MemoryHeadroom(benchmark::State& state) {
  const marrowick::MemoryHeadroom room;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(room.Now());
  }
}
BENCHMARK(BM_MemoryHeadroom)->Unit(benchmark::kMicrosecond);

void BM_TypeAhead(benchmark::State& state) {
  ListBox box;
  Read(box);
  const char* const prefixes[] = {"room 1", "room 100: x", "room 25", "room 7: q", "room 99: zz"};
  std::size_t i = 0;
  for ([[maybe_unused]] auto _ : state) {
    box.keyboardSearch(QString::fromLatin1(prefixes[i++ % 5]));
  }
}
BENCHMARK(BM_TypeAhead)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(BlockFile(false));
  std::filesystem::remove(BlockFile(true));
  return 0;
}
