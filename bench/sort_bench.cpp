// The keyed sort alone on random room lines, as a read leaves them (ids in
// the order added), by lines and threads:
//
//   build/bench/sort_bench [--benchmark_filter=...]
//
// BM_Sort/LINES/THREADS: THREADS 0 is one per processor this process may run
// on (taskset narrows it). The counter `threads` is how many the sort took.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "listcore/line_sort.h"
#include "listcore/line_store.h"

namespace {

// Room lines as a block's records make them: a room number, then 0 to 9
// letters, the first a capital.
const marrowick::LineStore& Store(std::size_t lines,
                                  std::vector<marrowick::LineStore::Position>& ids) {
  static marrowick::LineStore store;
  static std::vector<marrowick::LineStore::Position> all;
  if (all.size() < lines) {
    std::mt19937_64 random(1214);
    store.Clear();
    all.clear();
    for (std::size_t i = 0; i < lines; ++i) {
      const std::uint64_t bits = random();
      std::string line =
          "Room " + std::string(bits % 256 < 10 ? "0" : "") + std::to_string(bits % 256) + ": ";
      const unsigned length = static_cast<unsigned>((bits >> 8) % 10);
      for (unsigned k = 0; k < length; ++k) {
        line.push_back(static_cast<char>((k == 0 ? 'A' : 'a') + (bits >> (12 + 5 * k)) % 26));
      }
      all.push_back(store.Append(line));
    }
  }
  ids.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(lines));
  return store;
}

void BM_Sort(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  marrowick::SortThreads threads;
  threads.most = static_cast<unsigned>(state.range(1));
  std::vector<marrowick::LineStore::Position> ids;
  for ([[maybe_unused]] auto _ : state) {
    state.PauseTiming();
    const marrowick::LineStore& store = Store(lines, ids);
    state.ResumeTiming();
    marrowick::SortLineIds(
        ids.data(), ids.data() + ids.size(), store, [](std::uint64_t) { return true; }, {}, false,
        threads);
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["threads"] = marrowick::LastSortThreads();
}
BENCHMARK(BM_Sort)
    ->ArgsProduct({{1'000'000, 10'000'000}, {1, 2, 4, 8, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
