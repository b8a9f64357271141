// make_block ROOMS FILE: writes a room-name block of ROOMS random rooms, for
// benchmarks. Names are 0 to 9 letters; a fixed seed keeps runs comparable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_block ROOMS FILE\n");
    return 2;
  }
  const std::uint64_t rooms = std::strtoull(argv[1], nullptr, 10);
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  std::mt19937_64 random(1214);
  std::vector<std::uint8_t> chunk;
  chunk.reserve(1 << 20);
  chunk.assign(8, 0);  // header
  for (std::uint64_t i = 0; i < rooms; ++i) {
    const std::uint64_t bits = random();
    chunk.push_back(static_cast<std::uint8_t>(bits));
    const unsigned length = static_cast<unsigned>((bits >> 8) % 10);
    for (unsigned k = 0; k < 9; ++k) {
      const char letter = static_cast<char>((k == 0 ? 'A' : 'a') + (bits >> (12 + 5 * k)) % 26);
      chunk.push_back(k < length ? static_cast<std::uint8_t>(~letter) : 0xFF);
    }
    if (chunk.size() >= (1 << 20) - 16) {
      std::fwrite(chunk.data(), 1, chunk.size(), out);
      chunk.clear();
    }
  }
  chunk.push_back(0);  // closing byte
  std::fwrite(chunk.data(), 1, chunk.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
