// MemoryHeadroom on made-up /proc and /sys trees: cgroup v1 and v2, nested
// groups, no limit, page cache, MemAvailable and the address space. On
// Windows, on made-up figures: commit, memory available, job object limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "fake_system.h"
#include "os/memory_headroom.h"

#if defined(_WIN32)
#include <windows.h>

#include "os/windows/memory_figures.h"
#endif

namespace {

using marrowick::MemoryHeadroom;
using testing_support::FakeSystem;
using testing_support::Files;
using testing_support::kGiB;
using testing_support::kMiB;

constexpr std::uint64_t kAvailable = 16 * kGiB;
constexpr std::uint64_t kNone = MemoryHeadroom::kUnlimited;

#if defined(_WIN32)
using marrowick::windows::MemoryFigures;

struct FiguresCase {
  std::string name;
  MemoryFigures figures;
  std::uint64_t memory;
  friend void PrintTo(const FiguresCase& row, std::ostream* out) { *out << row.name; }
};

class MemoryHeadroomOfFigures : public testing::TestWithParam<FiguresCase> {};

TEST_P(MemoryHeadroomOfFigures, MemoryIsTheTightest) {
  const MemoryHeadroom::Bytes room = marrowick::windows::HeadroomOf(GetParam().figures);
  EXPECT_EQ(room.memory, GetParam().memory);
  EXPECT_EQ(room.address_space, GetParam().figures.address_space);
}

// 100 TiB of address space, 8 GiB of commit and 6 GiB available, 300 MiB
// committed by this process, unless a row says otherwise.
MemoryFigures Figures(std::uint64_t process_limit = 0, std::uint64_t job_limit = 0) {
  return {100ULL << 40, 8 * kGiB, 6 * kGiB, process_limit, job_limit, 300 * kMiB};
}

INSTANTIATE_TEST_SUITE_P(
    Figures, MemoryHeadroomOfFigures,
    testing::Values(
        FiguresCase{"MemoryAvailable", Figures(), 6 * kGiB},
        FiguresCase{"CommitLeft", {100ULL << 40, 2 * kGiB, 6 * kGiB, 0, 0, 300 * kMiB}, 2 * kGiB},
        FiguresCase{"ProcessLimitLessItsCommit", Figures(kGiB), 724 * kMiB},
        FiguresCase{"JobLimitLessItsCommit", Figures(0, 2 * kGiB), 1748 * kMiB},
        FiguresCase{"TighterOfTheJobsLimits", Figures(3 * kGiB, 2 * kGiB), 1748 * kMiB},
        FiguresCase{"JobLimitLooserThanTheMachine", Figures(0, 64 * kGiB), 6 * kGiB},
        FiguresCase{"CommitAboveTheLimitLeavesNothing", Figures(200 * kMiB), 0}),
    [](const auto& info) { return info.param.name; });

// A job object that limits each of its processes' commit to 1 GiB. The
// process stays in it until it ends; gtest_discover_tests runs each test in a
// process of its own, and the limit is far above what the others take.
TEST(MemoryHeadroomInAJob, CountsTheJobsLimit) {
  const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  ASSERT_NE(job, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
  limits.ProcessMemoryLimit = kGiB;
  ASSERT_TRUE(
      ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits));
  ASSERT_TRUE(::AssignProcessToJobObject(job, ::GetCurrentProcess()));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION read{};
  ::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &read, sizeof read,
                              nullptr);
  if (read.BasicLimitInformation.LimitFlags == 0) {
    GTEST_SKIP() << "this system doesn't tell a job's limits back (Wine doesn't)";
  }
  const MemoryHeadroom room;
  EXPECT_EQ(room.Limits(), std::vector<std::string>{"job object: memory of each process"});
  EXPECT_LT(room.Now().memory, kGiB);
}
#else

const char* const kV1Mount =
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:15 - cgroup cgroup rw,memory\n";
const char* const kV2Mount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
const char* const kHybridMounts =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

std::string N(std::uint64_t bytes) {
  return std::to_string(bytes) + "\n";
}

// The /proc files every tree has: a VmSize of 300 MiB, no address space limit
// unless `address_space` is one, plenty available.
Files Proc(const std::string& cgroup, const std::string& mountinfo,
           std::uint64_t available = kAvailable, std::uint64_t address_space = 0) {
  return {{"/proc/self/cgroup", cgroup},
          {"/proc/self/mountinfo", mountinfo},
          {"/proc/meminfo", testing_support::MemInfo(available)},
          {"/proc/self/limits", testing_support::Limits(address_space)},
          {"/proc/self/status", testing_support::Status(300 * kMiB)}};
}

// A v1 group under /sys/fs/cgroup/memory.
Files V1(const std::string& group, std::uint64_t limit, std::uint64_t usage,
         std::uint64_t inactive_file = 0, const char* hierarchy = "1") {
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
  const std::string dir = "/sys/fs/cgroup" + group;
  return {{dir + "/memory.max", max + "\n"},
          {dir + "/memory.high", high + "\n"},
          {dir + "/memory.current", N(current)},
          {dir + "/memory.stat", "anon 1000\nfile 2000\nactive_anon 0\ninactive_file " +
                                     std::to_string(inactive_file) + "\nactive_file 0\n"}};
}

Files operator+(Files a, const Files& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Tree {
  std::string name;
  Files files;
  std::uint64_t memory;
  std::uint64_t address_space;
  std::vector<std::string> limits;  // the groups that count, below the root
  // Names the row in test listings instead of dumping its files.
  friend void PrintTo(const Tree& row, std::ostream* out) { *out << row.name; }
};

std::vector<Tree> Trees() {
  const std::string v1_app = "4:memory:/app\n0::/\n";
  const std::string v1_job = "11:memory:/app/job\n";
  const std::string v2_scope = "0::/user.slice/app.scope\n";
  const std::vector<std::string> app = {"/sys/fs/cgroup/memory/app"};
  const std::vector<std::string> scope = {"/sys/fs/cgroup/user.slice/app.scope",
                                          "/sys/fs/cgroup/user.slice"};
  return {
      {"V1LimitLessUse", Proc(v1_app, kV1Mount) + V1("/app", kGiB, 300 * kMiB), 724 * kMiB, kNone,
       app},
      {"V1DroppableCacheIsNotUse",
       Proc(v1_app, kV1Mount) + V1("/app", kGiB, 900 * kMiB, 600 * kMiB), 724 * kMiB, kNone, app},
      {"V1UseAboveLimitLeavesNothing", Proc(v1_app, kV1Mount) + V1("/app", kGiB, 1100 * kMiB), 0,
       kNone, app},
      {"V1NoLimit", Proc(v1_app, kV1Mount) + V1("/app", 9223372036854771712ULL, 5 * kGiB),
       kAvailable, kNone, app},
      {"V1ParentTighterThanChild",
       Proc(v1_job, kV1Mount) + V1("/app/job", 4 * kGiB, kGiB) + V1("/app", 2 * kGiB, 1536 * kMiB),
       512 * kMiB,
       kNone,
       {"/sys/fs/cgroup/memory/app/job", "/sys/fs/cgroup/memory/app"}},
      {"V1ParentWithoutHierarchicalAccounting",
       Proc(v1_job, kV1Mount) + V1("/app/job", 4 * kGiB, kGiB) +
           V1("/app", 2 * kGiB, 1536 * kMiB, 0, "0"),
       3 * kGiB,
       kNone,
       {"/sys/fs/cgroup/memory/app/job"}},
      {"V1WhereSystemsMountItNoMountinfo", Proc(v1_app, "") + V1("/app", kGiB, 300 * kMiB),
       724 * kMiB, kNone, app},
      // In a container the mount's top is the container's own group.
      {"V1GroupAtTopOfContainerMount",
       Proc("4:memory:/docker/c1\n",
            "35 31 0:32 /docker/c1 /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n") +
           V1("", kGiB, 100 * kMiB),
       924 * kMiB,
       kNone,
       {"/sys/fs/cgroup/memory"}},
      // Like the machines this runs on: memory in v1, a v2 mount without it.
      {"V1BesideV2MountWithoutMemory",
       Proc("4:memory:/app\n0::/\n", kHybridMounts) + V1("/app", kGiB, 300 * kMiB) +
           Files{{"/sys/fs/cgroup/unified/cgroup.procs", "1\n"}},
       724 * kMiB, kNone, app},

      {"V2MaxLessCurrent",
       Proc(v2_scope, kV2Mount) + V2("/user.slice/app.scope", "2147483648", kGiB) +
           V2("/user.slice", "max", 3 * kGiB),
       kGiB, kNone, scope},
      {"V2NoLimit",
       Proc(v2_scope, kV2Mount) + V2("/user.slice/app.scope", "max", kGiB) +
           V2("/user.slice", "max", 3 * kGiB),
       kAvailable, kNone, scope},
      {"V2ParentTighterThanChild",
       Proc(v2_scope, kV2Mount) + V2("/user.slice/app.scope", "max", 512 * kMiB) +
           V2("/user.slice", "1073741824", 768 * kMiB),
       256 * kMiB, kNone, scope},
      {"V2DroppableCacheIsNotUse",
       Proc(v2_scope, kV2Mount) + V2("/user.slice/app.scope", "2147483648", 1536 * kMiB, kGiB) +
           V2("/user.slice", "max", 3 * kGiB),
       1536 * kMiB, kNone, scope},
      {"V2HighBelowMax",
       Proc(v2_scope, kV2Mount) +
           V2("/user.slice/app.scope", "2147483648", 256 * kMiB, 0, "1073741824") +
           V2("/user.slice", "max", 3 * kGiB),
       768 * kMiB, kNone, scope},

      {"MemAvailableBelowGroupRoom", Proc(v1_app, kV1Mount, 100 * kMiB) + V1("/app", 8 * kGiB, 0),
       100 * kMiB, kNone, app},
      {"NoCgroupAtAll", Proc("", ""), kAvailable, kNone, {}},
      {"AddressSpaceLimitLessVmSize",
       Proc("", "", kAvailable, 4 * kGiB),
       kAvailable,
       4 * kGiB - 300 * kMiB,
       {}},
  };
}

class MemoryHeadroomOnTree : public testing::TestWithParam<Tree> {};

TEST_P(MemoryHeadroomOnTree, NowAndLimits) {
  const Tree& tree = GetParam();
  const FakeSystem system(tree.files);

  // The trailing '/' as well: the root is taken with or without one.
  const MemoryHeadroom room(system.Root() + "/");
  const MemoryHeadroom::Bytes now = room.Now();

  EXPECT_EQ(now.memory, tree.memory);
  EXPECT_EQ(now.address_space, tree.address_space);
  std::vector<std::string> found;
  for (const std::string& dir : room.Limits()) {
    found.push_back(dir.substr(system.Root().size()));
  }
  EXPECT_EQ(found, tree.limits);
}

INSTANTIATE_TEST_SUITE_P(Trees, MemoryHeadroomOnTree, testing::ValuesIn(Trees()),
                         [](const auto& info) { return info.param.name; });
#endif

// The real thing: some room, and none beyond what the machine has.
TEST(MemoryHeadroom, ThisProcess) {
  const MemoryHeadroom::Bytes now = MemoryHeadroom().Now();
  EXPECT_GT(now.memory, 0u);
  EXPECT_LT(now.memory, MemoryHeadroom::kUnlimited);  // MemAvailable at least
  EXPECT_GT(now.address_space, 0u);
}

}  // namespace
