// Tests of the log's reading side: day listing and backwards paging.
#include "diagnostics/reading.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace mq::diagnostics {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own and a fixed "today", so results do not depend on the
// real date or on the application home.
class ReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("mq-read-" + std::to_string(::getpid()));
    // Clears what an earlier run that ended without TearDown may have left under the same process
    // id.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  void write_day(const Day& day, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before a test reads it.
    std::ofstream(m_folder / day_file_name(day), std::ios::binary) << content;
  }
  Page read(std::optional<std::string> day, std::optional<std::uint64_t> before,
            std::optional<std::uint64_t> limit) {
    auto page = read_page_in(m_folder, day, before, limit, m_today);
    EXPECT_TRUE(page.has_value());
    // The check above does not stop the test, so a failed read falls back to an empty page instead
    // of accessing a missing value.
    return page.value_or(Page{});
  }

  fs::path m_folder;
  Day m_today{2025, 3, 9};
};

// Both ends are included: numbered(7, 9) gives l7, l8 and l9.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back("l" + std::to_string(i));
  return lines;
}

TEST_F(ReadingTest, PagesBackwardsThroughADay) {
  std::string content;
  for (int i = 0; i < 10; ++i) content += "l" + std::to_string(i) + "\n";
  write_day(m_today, content);
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> before, limit;
    Page page;
  };
  // Each expected page lists lines, total, offset and missing. The total stays 10 throughout
  // because `before` narrows the page, not the count; `before` 20 excludes nothing and so matches
  // the plain last three.
  const Case cases[] = {
      {"whole day", std::nullopt, std::nullopt, Page{numbered(0, 9), 10, 0, false}},
      {"last three", std::nullopt, 3, Page{numbered(7, 9), 10, 7, false}},
      {"three before 7", 7, 3, Page{numbered(4, 6), 10, 4, false}},
      {"before 1", 1, 3, Page{numbered(0, 0), 10, 0, false}},
      {"before 0", 0, 3, Page{{}, 10, 0, false}},
      {"before past the end", 20, 3, Page{numbered(7, 9), 10, 7, false}},
      {"limit 0 counts as 1", std::nullopt, 0, Page{numbered(9, 9), 10, 9, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(std::nullopt, c.before, c.limit), c.page);
  }
}

TEST_F(ReadingTest, ALimitAbove2000Gives2000Lines) {
  std::string content;
  for (int i = 0; i < 2500; ++i) content += "x\n";
  write_day(m_today, content);
  const Page page = read(std::nullopt, std::nullopt, 5000);
  EXPECT_EQ(page.lines.size(), 2000u);
  EXPECT_EQ(page.offset, 500u);
}

TEST_F(ReadingTest, EndsAndBytesStayAsStored) {
  write_day({2025, 3, 1}, "one\n\n");
  write_day({2025, 3, 2}, "bad \xff byte\r\nlast");
  EXPECT_EQ(read("2025-03-01", std::nullopt, std::nullopt), (Page{{"one"}, 1, 0, false}));
  // The same file as above, now with `before` set, so the blank last line is kept. The day without
  // leading zeros also shows that the text is parsed, not pasted into a file name.
  EXPECT_EQ(read("2025-3-1", 10, std::nullopt), (Page{{"one", ""}, 2, 0, false}));
  // The stray byte becomes the three-byte replacement character. The carriage return stays because
  // only the newline splits lines, and "last" counts without one.
  EXPECT_EQ(read("2025-03-02", std::nullopt, std::nullopt),
            (Page{{"bad \xef\xbf\xbd byte\r", "last"}, 2, 0, false}));
}

TEST_F(ReadingTest, DaysThatAreNotDaysAreMissing) {
  const Page missing{.missing = true};
  // "2025-03-05" is a proper day that merely has no file; the others fail to parse as days. Both
  // kinds must give the same page.
  for (const std::string day : {"2025-13-01", "yesterday", "../x", "2025-03-05", "../../etc/passwd"}) {
    SCOPED_TRACE(day);
    EXPECT_EQ(read(day, std::nullopt, std::nullopt), missing);
  }
}

TEST_F(ReadingTest, ListsDayFilesOnly) {
  write_day({2025, 3, 1}, "");
  write_day({2025, 3, 9}, "");
  std::ofstream(m_folder / "other.log") << "";
  auto found = days_in(m_folder);
  // Directory order is unspecified, so the result is sorted before comparing.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"2025-03-01", "2025-03-09"}));
  EXPECT_TRUE(days_in(m_folder / "absent").empty());
}

}  // namespace
}  // namespace mq::diagnostics
