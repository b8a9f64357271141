// Linux: the headroom is the tightest of
//  - the address space left: the RLIMIT_AS soft limit less VmSize;
//  - for each memory cgroup the process is in, its own group and every parent
//    whose limit covers it: the limit less what the group holds, page cache it
//    can drop (inactive file pages) not counted. A sparse file read fills the
//    cache up to the limit, and that must not read as memory taken;
//  - the system's MemAvailable.
// The cgroup files are found once from /proc/self/cgroup and
// /proc/self/mountinfo; Now() reads three to seven small files.
#include "os/memory_headroom.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

namespace marrowick {

namespace {

// The files Now() reads are small; memory.stat of a cgroup v2 group, the
// largest, fits with room to spare.
constexpr std::size_t kBufferBytes = 8192;

// A small file whole, in `buffer`; empty when it can't be read.
std::string_view ReadSmall(const std::string& path, std::span<char> buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {};
  }
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t count = ::read(fd, buffer.data() + total, buffer.size() - total);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    total += static_cast<std::size_t>(count);
  }
  ::close(fd);
  return {buffer.data(), total};
}

// A file read once, at construction, when allocating is fine.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string_view Trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (!text.empty() && space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// The leading number of `text` (after blanks).
std::optional<std::uint64_t> Number(std::string_view text) {
  text = Trim(text);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) {
    return std::nullopt;
  }
  return value;
}

// A limit file: a number, or "max" (v2) for none.
std::optional<std::uint64_t> Limit(std::string_view text) {
  if (Trim(text) == "max") {
    return MemoryHeadroom::kUnlimited;
  }
  return Number(text);
}

// The number on the line that starts with `key` followed by ':' or a blank,
// as in /proc/meminfo ("MemAvailable:  1024 kB") and memory.stat
// ("inactive_file 4096").
std::optional<std::uint64_t> Field(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.size() > key.size() && line.starts_with(key) &&
        (line[key.size()] == ':' || line[key.size()] == ' ' || line[key.size()] == '\t')) {
      line.remove_prefix(key.size() + (line[key.size()] == ':' ? 1 : 0));
      return Number(line);
    }
  }
  return std::nullopt;
}

// The soft RLIMIT_AS from /proc/self/limits; nothing when unlimited.
std::optional<std::uint64_t> AddressSpaceLimit(std::string_view limits) {
  constexpr std::string_view kKey = "Max address space";
  const std::size_t at = limits.find(kKey);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  return Number(limits.substr(at + kKey.size()));  // "unlimited" is no number
}

std::uint64_t Less(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// Whether `list`, comma-separated, holds `item`.
bool ListHas(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(','), list.size());
    if (list.substr(0, end) == item) {
      return true;
    }
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

// Where a cgroup hierarchy is mounted and which of its groups is the mount's
// root; a process's group is named from the hierarchy's root (or its cgroup
// namespace's, which is then the mount's root as well).
struct Mount {
  std::string root;
  std::string point;
};

// A group's path below the mount.
std::string BelowMount(const std::string& path, const std::string& mount_root) {
  if (mount_root == "/" || !path.starts_with(mount_root)) {
    return path;
  }
  const std::string rest = path.substr(mount_root.size());
  return rest.empty() || rest.front() == '/' ? rest : path;
}

}  // namespace

struct MemoryHeadroom::Sources {
  // One cgroup directory with the paths of its files.
  struct Group {
    std::string dir;
    std::string limit;  // memory.limit_in_bytes (v1) or memory.max (v2)
    std::string high;   // memory.high (v2): above it the kernel throttles
    std::string usage;  // memory.usage_in_bytes (v1) or memory.current (v2)
    std::string stat;   // memory.stat
  };

  // The groups from `path` (below the mount at `hierarchy`) up; `top_is_root`
  // when the mount shows the whole hierarchy.
  void AddGroups(const std::string& hierarchy, const std::string& path, bool v2, bool top_is_root);

  std::string meminfo;
  std::string status;
  std::string limits;
  std::vector<Group> groups;
};

MemoryHeadroom::~MemoryHeadroom() = default;

MemoryHeadroom::MemoryHeadroom(const MemoryHeadroom& other)
    : sources_(std::make_unique<Sources>(*other.sources_)) {}

MemoryHeadroom& MemoryHeadroom::operator=(const MemoryHeadroom& other) {
  *sources_ = *other.sources_;
  return *this;
}

MemoryHeadroom::MemoryHeadroom(std::string root) : sources_(std::make_unique<Sources>()) {
  while (!root.empty() && root.back() == '/') {
    root.pop_back();  // "/" becomes "", so root + "/proc" is "/proc"
  }
  sources_->meminfo = root + "/proc/meminfo";
  sources_->status = root + "/proc/self/status";
  sources_->limits = root + "/proc/self/limits";

  // "hierarchy-ID:controllers:path": "0::path" is the v2 group, the line
  // whose controllers include "memory" the v1 one.
  std::optional<std::string> v1_path;
  std::optional<std::string> v2_path;
  const std::string cgroups = ReadText(root + "/proc/self/cgroup");
  for (std::string_view text = cgroups; !text.empty();) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) {
      continue;
    }
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (line.substr(0, first) == "0" && controllers.empty()) {
      v2_path = path;
    } else if (ListHas(controllers, "memory")) {
      v1_path = path;
    }
  }

  // "id parent major:minor root mount-point options... - type source super-options"
  std::optional<Mount> v1_mount;
  std::optional<Mount> v2_mount;
  std::ifstream mountinfo(root + "/proc/self/mountinfo");
  for (std::string line; std::getline(mountinfo, line);) {
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) {
      continue;
    }
    std::string_view fields[5];
    std::string_view head = std::string_view(line).substr(0, dash);
    for (auto& field : fields) {
      const std::size_t end = std::min(head.find(' '), head.size());
      field = head.substr(0, end);
      head.remove_prefix(std::min(end + 1, head.size()));
    }
    std::string_view tail = std::string_view(line).substr(dash + 3);
    const std::string_view type = tail.substr(0, tail.find(' '));
    const std::string_view options = tail.substr(tail.rfind(' ') + 1);
    const Mount mount{std::string(fields[3]), std::string(fields[4])};
    if (type == "cgroup2" && !v2_mount) {
      v2_mount = mount;
    } else if (type == "cgroup" && ListHas(options, "memory") && !v1_mount) {
      v1_mount = mount;
    }
  }
  // Without mountinfo: where systems put them.
  if (v1_path && !v1_mount) {
    v1_mount = Mount{"/", "/sys/fs/cgroup/memory"};
  }
  if (v2_path && !v2_mount) {
    v2_mount = Exists(root + "/sys/fs/cgroup/cgroup.controllers")
                   ? Mount{"/", "/sys/fs/cgroup"}
                   : Mount{"/", "/sys/fs/cgroup/unified"};
  }
  if (v1_path) {
    sources_->AddGroups(root + v1_mount->point, BelowMount(*v1_path, v1_mount->root), false,
                        v1_mount->root == "/");
  }
  if (v2_path) {
    sources_->AddGroups(root + v2_mount->point, BelowMount(*v2_path, v2_mount->root), true,
                        v2_mount->root == "/");
  }
}

void MemoryHeadroom::Sources::AddGroups(const std::string& hierarchy, const std::string& path,
                                        bool v2, bool top_is_root) {
  // From the process's own group up to the mount's top, which in a container
  // is the container's group. The true root has no limit (v1 refuses one, v2
  // has no memory.max there).
  std::string below = path;
  while (!below.empty() && below.back() == '/') {
    below.pop_back();
  }
  for (bool own = true;; own = false) {
    if (below.empty() && !v2 && top_is_root) {
      break;
    }
    const std::string dir = hierarchy + below;
    // v1: a group's use reaches its parent only when the parent keeps
    // hierarchical accounting (memory.use_hierarchy, always 1 since Linux
    // 5.16); above a parent that doesn't, no limit covers this process.
    if (!v2 && !own) {
      char buffer[64] = {};
      if (Trim(ReadSmall(dir + "/memory.use_hierarchy", buffer)) == "0") {
        break;
      }
    }
    Group group{dir, dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes"),
                v2 ? dir + "/memory.high" : std::string(),
                dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes"), dir + "/memory.stat"};
    // v2 lists every group, also those without the memory controller.
    if (Exists(group.limit)) {
      groups.push_back(std::move(group));
    }
    if (below.empty()) {
      break;
    }
    const std::size_t parent = below.rfind('/');
    below.erase(parent == std::string::npos ? 0 : parent);
  }
}

std::vector<std::string> MemoryHeadroom::Limits() const {
  std::vector<std::string> dirs;
  for (const Sources::Group& group : sources_->groups) {
    dirs.push_back(group.dir);
  }
  return dirs;
}

MemoryHeadroom::Bytes MemoryHeadroom::Now() const {
  Bytes room;
  char buffer[kBufferBytes] = {};

  if (const auto limit = AddressSpaceLimit(ReadSmall(sources_->limits, buffer))) {
    if (const auto size = Field(ReadSmall(sources_->status, buffer), "VmSize")) {
      room.address_space = Less(*limit, *size * 1024);
    }
  }

  if (const auto available = Field(ReadSmall(sources_->meminfo, buffer), "MemAvailable")) {
    room.memory = *available * 1024;
  }
  for (const Sources::Group& group : sources_->groups) {
    std::uint64_t limit = Limit(ReadSmall(group.limit, buffer)).value_or(kUnlimited);
    if (!group.high.empty()) {
      limit = std::min(limit, Limit(ReadSmall(group.high, buffer)).value_or(kUnlimited));
    }
    if (limit >= room.memory) {
      continue;  // no tighter than what is known: no need to read its use
    }
    const auto usage = Number(ReadSmall(group.usage, buffer));
    if (!usage) {
      continue;
    }
    const std::string_view stat = ReadSmall(group.stat, buffer);
    // v1 totals its subtree apart; v2's figures are the subtree's.
    const std::uint64_t cache =
        Field(stat, "total_inactive_file").value_or(Field(stat, "inactive_file").value_or(0));
    room.memory = std::min(room.memory, Less(limit, Less(*usage, cache)));
  }
  return room;
}

}  // namespace marrowick
