// Decoding throughput on a 10,000,000-room block (100 MB) held in memory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "roomnames/decode.h"

namespace {

std::vector<std::uint8_t> MakeBlock(std::size_t rooms) {
  std::vector<std::uint8_t> block(8 + 10 * rooms + 1);
  std::mt19937 random(1214);
  for (std::size_t i = 8; i + 1 < block.size(); ++i) {
    // About a third fillers, like short names padded out.
    const auto value = random();
    block[i] = value % 3 == 0 ? 0xFF : static_cast<std::uint8_t>(value >> 8);
  }
  return block;
}

void BM_DecodeRoomBlock(benchmark::State& state) {
  const auto block = MakeBlock(static_cast<std::size_t>(state.range(0)));
  for ([[maybe_unused]] auto _ : state) {
    std::size_t bytes = 0;
    marrowick::DecodeRoomLines(block, [&](std::string_view line) { bytes += line.size(); });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeRoomBlock)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
