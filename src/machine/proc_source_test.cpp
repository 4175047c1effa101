// Tests of the /proc readers of the machine-load sampler.
#include "machine/proc_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace mq::machine {
namespace {

// Checks the two parsers on literal text, then the source that uses them on files in a temporary
// folder. Usage needs two readings of growing counters, so the refresh test rewrites its stat file
// between two calls.
TEST(ProcSourceTest, ParseProcStat) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::optional<std::uint64_t> busy, total;
  };
  // The full line adds up its first eight fields to 122; idle and iowait make 105 of that, which
  // leaves 17 busy. With four fields the total is 100 and idle 85, so 15 are busy.
  const Case cases[] = {
      // user nice system idle iowait irq softirq steal guest guest_nice; guest is not added again.
      {"full line", "cpu  10 2 3 100 5 1 1 0 7 7\ncpu0 1 1 1 1 1 1 1 1\n", 17, 122},
      {"old kernel with four fields", "cpu 10 0 5 85\n", 15, 100},
      {"per-processor line only", "cpu0 1 2 3 4\n", std::nullopt, std::nullopt},
      {"too few fields", "cpu 1 2\n", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto times = parse_proc_stat(c.text);
    ASSERT_EQ(times.has_value(), c.busy.has_value());
    // Nothing was parsed and nothing was expected, so there are no figures to compare.
    if (!times) continue;
    EXPECT_EQ(times->busy, *c.busy);
    EXPECT_EQ(times->total, *c.total);
  }
}

TEST(ProcSourceTest, ParseMeminfo) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::uint64_t total, available;
  };
  // The absurd total does not fit in 64 bits, so reading the number fails and the figure keeps its
  // initial 0.
  const Case cases[] = {
      {"both figures", "MemTotal:  2048 kB\nMemFree: 10 kB\nMemAvailable:   1024 kB\n",
       2048 * 1024, 1024 * 1024},
      {"no available figure", "MemTotal: 4 kB\n", 4096, 0},
      {"nothing readable", "garbage\n", 0, 0},
      {"absurdly large total is refused", "MemTotal: 99999999999999999999 kB\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto figures = parse_meminfo(c.text);
    EXPECT_EQ(figures.total_bytes, c.total);
    EXPECT_EQ(figures.available_bytes, c.available);
  }
}

TEST(ProcSourceTest, UsageComesFromTheDifferenceOfTwoRefreshes) {
  // Of this process alone: two runs of the suite at once must not write each other's files.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("proc_source_test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next refresh reads it.
  auto write = [&](const char* name, const char* text) { std::ofstream(dir / name) << text; };
  write("meminfo", "MemTotal: 100 kB\nMemAvailable: 25 kB\n");
  write("stat", "cpu 10 0 0 90 0 0 0 0\n");
  ProcSource source(dir);
  source.refresh();
  EXPECT_EQ(source.cpu_usage(), 0);  // nothing to compare with yet
  // The total goes from 100 to 200 and busy from 10 to 40, hence 30 percent.
  write("stat", "cpu 40 0 0 160 0 0 0 0\n");  // 30 busy of 100
  source.refresh();
  EXPECT_FLOAT_EQ(source.cpu_usage(), 30);
  EXPECT_EQ(source.total_memory(), 100u * 1024);
  EXPECT_EQ(source.available_memory(), 25u * 1024);
  std::filesystem::remove_all(dir);
}

TEST(ProcSourceTest, MissingFilesGiveARefusedReading) {
  // Files that cannot be opened read as empty text, which gives a total of 0.
  ProcSource source("/nonexistent-proc-folder");
  source.refresh();
  EXPECT_EQ(source.total_memory(), 0u);
}

}  // namespace
}  // namespace mq::machine
