// Decoding throughput on a 10,000,000-room block (100 MB) held in memory: a
// line at a time, as the window takes them, and many lines at a time into a
// buffer, as the roomnames command does. Two kinds of names: random bytes with
// about a third fillers anywhere, and names as real files hold them (0 to 9
// letters padded with trailing fillers).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "roomnames/decode.h"

namespace {

enum class Names : std::uint8_t { kRandomBytes, kLetters };

std::vector<std::uint8_t> MakeBlock(std::size_t rooms, Names names) {
  std::vector<std::uint8_t> block(8 + 10 * rooms + 1);
  std::mt19937_64 random(1214);
  for (std::size_t record = 8; record + 1 < block.size(); record += 10) {
    const std::uint64_t bits = random();
    block[record] = static_cast<std::uint8_t>(bits);
    const auto length = static_cast<unsigned>((bits >> 8) % 10);
    for (unsigned k = 0; k < 9; ++k) {
      std::uint8_t& byte = block[record + 1 + k];
      if (names == Names::kRandomBytes) {
        const auto value = random();
        byte = value % 3 == 0 ? 0xFF : static_cast<std::uint8_t>(value >> 8);
      } else {
        const auto letter =
            static_cast<std::uint8_t>((k == 0 ? 'A' : 'a') + (bits >> (12 + 5 * k)) % 26);
        byte = k < length ? static_cast<std::uint8_t>(~letter) : 0xFF;
      }
    }
  }
  return block;
}

void SetCounters(benchmark::State& state, std::size_t block_size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block_size));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DecodeRoomBlock(benchmark::State& state, Names names) {
  const auto block = MakeBlock(static_cast<std::size_t>(state.range(0)), names);
  for ([[maybe_unused]] auto _ : state) {
    std::size_t bytes = 0;
    marrowick::DecodeRoomLines(block, [&](std::string_view line) { bytes += line.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  SetCounters(state, block.size());
}
BENCHMARK_CAPTURE(BM_DecodeRoomBlock, random_bytes, Names::kRandomBytes)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeRoomBlock, letters, Names::kLetters)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);

// Runs of 64 KiB of records, each formatted into a buffer that is then
// dropped, as the command reads and writes.
void BM_FormatRoomLines(benchmark::State& state, Names names) {
  const auto block = MakeBlock(static_cast<std::size_t>(state.range(0)), names);
  constexpr std::size_t kRunRecords = 6553;
  const auto out = std::make_unique_for_overwrite<char[]>(marrowick::RoomLinesSpace(kRunRecords));
  for ([[maybe_unused]] auto _ : state) {
    std::size_t bytes = 0;
    marrowick::MemorySource source(block);
    marrowick::DecodeRoomRecords(source, [&](std::span<const std::uint8_t> records) {
      while (!records.empty()) {
        const auto run =
            records.first(std::min(records.size(), kRunRecords * marrowick::kRecordSize));
        bytes += marrowick::FormatRoomLines(run, '\0', out.get());
        benchmark::DoNotOptimize(out.get());
        records = records.subspan(run.size());
      }
    });
    benchmark::DoNotOptimize(bytes);
  }
  SetCounters(state, block.size());
}
BENCHMARK_CAPTURE(BM_FormatRoomLines, random_bytes, Names::kRandomBytes)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormatRoomLines, letters, Names::kLetters)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
