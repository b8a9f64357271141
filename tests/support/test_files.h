// Small helpers shared by the tests: room-name blocks in memory and on disk.
#pragma once

#if defined(_WIN32)
#include "support/windows_api.h"
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// One stored record: the room number, then the name complemented and padded
// with fillers to nine bytes.
inline Bytes Record(std::uint8_t room, std::string_view name) {
  Bytes record{room};
  for (std::size_t i = 0; i < 9; ++i) {
    record.push_back(i < name.size() ? static_cast<std::uint8_t>(~name[i]) : 0xFF);
  }
  return record;
}

// A well-formed block: header, the records, the closing byte.
inline Bytes Block(const std::vector<std::pair<std::uint8_t, std::string>>& rooms) {
  Bytes block(8, 'H');
  for (const auto& [room, name] : rooms) {
    const Bytes record = Record(room, name);
    block.insert(block.end(), record.begin(), record.end());
  }
  block.push_back(0);
  return block;
}

// A block of `count` rooms with distinct names, 10 bytes each.
inline Bytes ManyRooms(int count) {
  std::vector<std::pair<std::uint8_t, std::string>> rooms;
  rooms.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    rooms.emplace_back(static_cast<std::uint8_t>(i), std::to_string(i));
  }
  return Block(rooms);
}

// Writes a block of `rooms` random rooms to `path`, as real files hold them:
// names of 0 to 9 letters, the first a capital. A fixed seed gives the same
// file every time. False when it can't be written.
inline bool WriteRandomBlock(const std::string& path, std::uint64_t rooms) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 random(1214);
  std::string chunk(8, '\0');  // header
  chunk.reserve(1 << 20);
  for (std::uint64_t i = 0; i < rooms; ++i) {
    const std::uint64_t bits = random();
    chunk.push_back(static_cast<char>(bits));
    const unsigned length = static_cast<unsigned>((bits >> 8) % 10);
    for (unsigned k = 0; k < 9; ++k) {
      const char letter = static_cast<char>((k == 0 ? 'A' : 'a') + (bits >> (12 + 5 * k)) % 26);
      chunk.push_back(k < length ? static_cast<char>(~letter) : '\xFF');
    }
    if (chunk.size() >= (1 << 20) - 16) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      chunk.clear();
    }
  }
  chunk.push_back('\0');  // closing byte
  out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  out.close();
  return !out.fail();
}

inline std::string AsString(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A file name as the reader takes it (os/file.h): the path's bytes on Linux,
// UTF-8 on Windows.
inline std::string NameOf(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::u8string utf8 = path.u8string();
  return {utf8.begin(), utf8.end()};
#else
  return path.string();
#endif
}

inline std::filesystem::path PathOf(const std::string& name) {
#if defined(_WIN32)
  return std::u8string(name.begin(), name.end());
#else
  return name;
#endif
}

// Makes a fresh directory under the test temp dir and returns its name.
inline std::filesystem::path MakeTempDir() {
#if defined(_WIN32)
  std::random_device random;
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  std::filesystem::path path;
  do {
    path = temp / ("marrowick-" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path));
  return path;
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "marrowick-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  return made;
#endif
}

// A fresh directory under the test temp dir, removed with the object.
class TempDir {
 public:
  TempDir() : path_(MakeTempDir()) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes the file `name` and returns its full name.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const auto file = path_ / PathOf(name);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return NameOf(file);
  }

 private:
  std::filesystem::path path_;
};

// How many descriptors (handles, on Windows) this process has open, to catch
// a leaked one.
inline int OpenDescriptorCount() {
#if defined(_WIN32)
  DWORD handles = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
  return static_cast<int>(handles);
#else
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
#endif
}

}  // namespace testing_support
