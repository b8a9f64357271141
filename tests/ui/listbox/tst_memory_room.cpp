// MemoryRoom on made-up /proc and /sys trees: cgroup v1 and v2, nested
// groups, no limit, page cache, MemAvailable and the address space.
#include <QTest>
#include <cstdint>
#include <string>

#include "fake_system.h"
#include "ui/listbox/memory_room.h"

using marrowick::MemoryRoom;
using testing_support::FakeSystem;
using testing_support::Files;
using testing_support::kGiB;
using testing_support::kMiB;

// Each test row describes a made-up machine as a list of paths and file contents, which FakeSystem
// puts under a root of its own and MemoryRoom then reads as if it were the real one. The helpers
// build the /proc files and the v1 or v2 group files, and operator+ joins them into one tree.
// room_data() pairs each tree with the expected memory, address space and counted groups, and
// room() compares all three. thisProcess() instead runs against the live system, where only loose
// bounds can be checked.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(std::uint64_t)

namespace {

// Larger than the room of any group whose limit is meant to decide the result, so those rows fail
// if the group is ignored.
constexpr std::uint64_t kAvailable = 16 * kGiB;
constexpr std::uint64_t kNone = MemoryRoom::kUnlimited;

// The shared:15 field is optional in mountinfo and the other mounts here omit it, so the file
// system type has to be found after the lone hyphen, not at a fixed column.
const char* const kV1Mount =
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:15 - cgroup cgroup rw,memory\n";
const char* const kV2Mount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// Two mounts have type cgroup, so the type alone does not pick the right one; only the options at
// the end of the line name memory.
const char* const kHybridMounts =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// The trailing newline mimics the kernel's own files, so the parser has to accept it after the
// digits.
std::string N(std::uint64_t bytes) {
  return std::to_string(bytes) + "\n";
}

// The /proc files every tree has: no address space limit, plenty available.
Files Proc(const std::string& cgroup, const std::string& mountinfo,
           std::uint64_t available = kAvailable) {
  // Keep this order: the address space row replaces the limits entry by its index, 3.
  return {{"/proc/self/cgroup", cgroup},
          {"/proc/self/mountinfo", mountinfo},
          {"/proc/meminfo", testing_support::MemInfo(available)},
          {"/proc/self/limits", testing_support::Limits(0)},
          {"/proc/self/status", testing_support::Status(300 * kMiB)}};
}

// A v1 group under /sys/fs/cgroup/memory.
Files V1(const std::string& group, std::uint64_t limit, std::uint64_t usage,
         std::uint64_t inactive_file = 0, const char* hierarchy = "1") {
  // An empty group gives the mount directory itself, which the container row relies on.
  const std::string dir = "/sys/fs/cgroup/memory" + group;
  return {{dir + "/memory.limit_in_bytes", N(limit)},
          {dir + "/memory.usage_in_bytes", N(usage)},
          {dir + "/memory.use_hierarchy", std::string(hierarchy) + "\n"},
          // The group's own figure first, as the kernel lists it.
          {dir + "/memory.stat", "cache " + std::to_string(inactive_file) +
                                     "\ninactive_file 1\nactive_file 0\n"
                                     "hierarchical_memory_limit 1\ntotal_inactive_file " +
                                     std::to_string(inactive_file) + "\ntotal_active_file 0\n"}};
}

// A v2 group under /sys/fs/cgroup; "max" is no limit.
Files V2(const std::string& group, const std::string& max, std::uint64_t current,
         std::uint64_t inactive_file = 0, const std::string& high = "max") {
  // The limits are passed as text because they may be the word max as well as a number, while
  // current is always a number.
  const std::string dir = "/sys/fs/cgroup" + group;
  return {{dir + "/memory.max", max + "\n"},
          {dir + "/memory.high", high + "\n"},
          {dir + "/memory.current", N(current)},
          {dir + "/memory.stat", "anon 1000\nfile 2000\nactive_anon 0\ninactive_file " +
                                     std::to_string(inactive_file) + "\nactive_file 0\n"}};
}

// Appends without merging, so entries of a keep their positions and a path present in both would
// appear twice.
Files operator+(Files a, const Files& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

class MemoryRoomTest : public QObject {
  Q_OBJECT

 private slots:
  void room_data();
  void room();
  void thisProcess();
};

// Qt runs this before room() and calls room() once for each row. Values must be streamed in the
// order of the columns below, with exactly the column's type, hence std::uint64_t{0} where a plain
// 0 would be an int.
void MemoryRoomTest::room_data() {
  QTest::addColumn<Files>("files");
  QTest::addColumn<std::uint64_t>("memory");
  QTest::addColumn<std::uint64_t>("address_space");
  QTest::addColumn<QStringList>("groups");  // that count, below the root

  // The second line is the v2 entry, which names the root group; the memory line must win over it.
  const std::string v1_app = "4:memory:/app\n0::/\n";
  QTest::newRow("v1: limit less use")
      << Proc(v1_app, kV1Mount) + V1("/app", kGiB, 300 * kMiB) << 724 * kMiB << kNone
      << QStringList{"/sys/fs/cgroup/memory/app"};
  // 900 MiB used less 600 MiB of droppable cache is 300 MiB, leaving 724 of 1024. Taking the plain
  // inactive_file figure of 1 byte instead would leave only about 124 MiB.
  QTest::newRow("v1: page cache it can drop is not use")
      << Proc(v1_app, kV1Mount) + V1("/app", kGiB, 900 * kMiB, 600 * kMiB) << 724 * kMiB << kNone
      << QStringList{"/sys/fs/cgroup/memory/app"};
  // 1100 MiB used against 1024 would wrap to a huge number in unsigned arithmetic, so the result
  // has to stop at zero.
  QTest::newRow("v1: use above the limit leaves nothing")
      << Proc(v1_app, kV1Mount) + V1("/app", kGiB, 1100 * kMiB) << std::uint64_t{0} << kNone
      << QStringList{"/sys/fs/cgroup/memory/app"};
  // The limit is a number even here, 4096 below 2^63. Less 5 GiB it is still far above 16 GiB, so
  // MemAvailable decides, yet the group is still listed.
  QTest::newRow("v1: no limit") << Proc(v1_app, kV1Mount) +
                                       V1("/app", 9223372036854771712ULL, 5 * kGiB)
                                << kAvailable << kNone << QStringList{"/sys/fs/cgroup/memory/app"};

  // Only the innermost group is named; its parents have to be found by walking up the path.
  const std::string v1_job = "11:memory:/app/job\n";
  // The child leaves 4 - 1 = 3 GiB and the parent 2048 - 1536 = 512 MiB; the smaller one counts.
  // Groups are listed from the child upwards.
  QTest::newRow("v1: parent tighter than child")
      << Proc(v1_job, kV1Mount) + V1("/app/job", 4 * kGiB, kGiB) + V1("/app", 2 * kGiB, 1536 * kMiB)
      << 512 * kMiB << kNone
      << QStringList{"/sys/fs/cgroup/memory/app/job", "/sys/fs/cgroup/memory/app"};
  // With use_hierarchy at 0 the parent does not charge its children's use, so its 512 MiB must not
  // count and it drops out of the list, leaving the child's 3 GiB.
  QTest::newRow("v1: parent without hierarchical accounting")
      << Proc(v1_job, kV1Mount) + V1("/app/job", 4 * kGiB, kGiB) +
             V1("/app", 2 * kGiB, 1536 * kMiB, 0, "0")
      << 3 * kGiB << kNone << QStringList{"/sys/fs/cgroup/memory/app/job"};
  QTest::newRow("v1: mounted where systems put it, no mountinfo")
      << Proc(v1_app, "") + V1("/app", kGiB, 300 * kMiB) << 724 * kMiB << kNone
      << QStringList{"/sys/fs/cgroup/memory/app"};
  // In a container the mount's top is the container's own group.
  QTest::newRow("v1: group at the top of a container's mount")
      << Proc("4:memory:/docker/c1\n",
              "35 31 0:32 /docker/c1 /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n") +
             V1("", kGiB, 100 * kMiB)
      << 924 * kMiB << kNone << QStringList{"/sys/fs/cgroup/memory"};
  // Like the machines this runs on: memory in v1, a v2 mount without it.
  QTest::newRow("v1 beside a v2 mount without memory")
      << Proc("4:memory:/app\n0::/\n", kHybridMounts) + V1("/app", kGiB, 300 * kMiB) +
             Files{{"/sys/fs/cgroup/unified/cgroup.procs", "1\n"}}
      << 724 * kMiB << kNone << QStringList{"/sys/fs/cgroup/memory/app"};

  const std::string v2_scope = "0::/user.slice/app.scope\n";
  // The parent has no limit but still appears in the list.
  QTest::newRow("v2: max less current")
      << Proc(v2_scope, kV2Mount) + V2("/user.slice/app.scope", "2147483648", kGiB) +
             V2("/user.slice", "max", 3 * kGiB)
      << kGiB << kNone
      << QStringList{"/sys/fs/cgroup/user.slice/app.scope", "/sys/fs/cgroup/user.slice"};
  QTest::newRow("v2: no limit") << Proc(v2_scope, kV2Mount) +
                                       V2("/user.slice/app.scope", "max", kGiB) +
                                       V2("/user.slice", "max", 3 * kGiB)
                                << kAvailable << kNone
                                << QStringList{"/sys/fs/cgroup/user.slice/app.scope",
                                               "/sys/fs/cgroup/user.slice"};
  QTest::newRow("v2: parent tighter than child")
      << Proc(v2_scope, kV2Mount) + V2("/user.slice/app.scope", "max", 512 * kMiB) +
             V2("/user.slice", "1073741824", 768 * kMiB)
      << 256 * kMiB << kNone
      << QStringList{"/sys/fs/cgroup/user.slice/app.scope", "/sys/fs/cgroup/user.slice"};
  // 1536 MiB used less 1024 of cache is 512, and 2048 - 512 leaves 1536 MiB.
  QTest::newRow("v2: page cache it can drop is not use")
      << Proc(v2_scope, kV2Mount) + V2("/user.slice/app.scope", "2147483648", 1536 * kMiB, kGiB) +
             V2("/user.slice", "max", 3 * kGiB)
      << 1536 * kMiB << kNone
      << QStringList{"/sys/fs/cgroup/user.slice/app.scope", "/sys/fs/cgroup/user.slice"};
  // The lower of the two limits applies: 1024 - 256 = 768 MiB, where memory.max alone would give
  // 1792.
  QTest::newRow("v2: memory.high below memory.max")
      << Proc(v2_scope, kV2Mount) +
             V2("/user.slice/app.scope", "2147483648", 256 * kMiB, 0, "1073741824") +
             V2("/user.slice", "max", 3 * kGiB)
      << 768 * kMiB << kNone
      << QStringList{"/sys/fs/cgroup/user.slice/app.scope", "/sys/fs/cgroup/user.slice"};

  // The group would allow 8 GiB, but the machine has only 100 MiB to give.
  QTest::newRow("MemAvailable below the group's room")
      << Proc(v1_app, kV1Mount, 100 * kMiB) + V1("/app", 8 * kGiB, 0) << 100 * kMiB << kNone
      << QStringList{"/sys/fs/cgroup/memory/app"};
  QTest::newRow("no cgroup at all") << Proc("", "") << kAvailable << kNone << QStringList{};
  Files capped = Proc("", "");
  // Replaces the /proc/self/limits entry that Proc() puts fourth. With 300 MiB of VmSize, 4096 -
  // 300 = 3796 MiB of address space remain.
  capped[3].second = testing_support::Limits(4 * kGiB);
  QTest::newRow("address space: RLIMIT_AS less VmSize")
      << capped << kAvailable << 4 * kGiB - 300 * kMiB << QStringList{};
}

void MemoryRoomTest::room() {
  QFETCH(Files, files);
  QFETCH(std::uint64_t, memory);
  QFETCH(std::uint64_t, address_space);
  QFETCH(QStringList, groups);
  const FakeSystem system(files);

  // The added slash checks that a root ending in one does not produce doubled slashes in the group
  // paths compared below.
  const MemoryRoom room(system.Root() + "/");
  const MemoryRoom::Bytes now = room.Now();

  QCOMPARE(now.memory, memory);
  QCOMPARE(now.address_space, address_space);
  QStringList found;
  for (const std::string& dir : room.Groups()) {
    // Cuts off the fake root, whose location the rows cannot know, and keeps the slash that starts
    // /sys.
    found << QString::fromStdString(dir).mid(static_cast<qsizetype>(system.Root().size()));
  }
  QCOMPARE(found, groups);
}

// The real thing: some room, and none beyond what the machine has.
void MemoryRoomTest::thisProcess() {
  const MemoryRoom::Bytes now = MemoryRoom().Now();
  QVERIFY(now.memory > 0);
  QVERIFY(now.memory < MemoryRoom::kUnlimited);  // MemAvailable at least
  // No upper bound here, since a process without an address space limit reports kUnlimited.
  QVERIFY(now.address_space > 0);
}

// The tests need no application object or event loop. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(MemoryRoomTest)
#include "tst_memory_room.moc"
