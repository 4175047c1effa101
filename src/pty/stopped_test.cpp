// The stop list and the launched roots: file bytes, writing only on change, forgiving reads.
#include "pty/stopped.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pty/launched.h"
#include "util/fs.h"

namespace mq::stopped_sessions {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after the process id, so that test processes running side by side
// do not share files. It is removed before the test as well, in case an earlier run left one
// behind.
class StopList : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("mq-stopped-" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  // An unreadable file gives a marker text, so a comparison fails with a visible difference.
  [[nodiscard]] std::string bytes(const fs::path& file) const { return util::fs::read_file(file).value_or("<none>"); }
  void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(util::fs::write_file(file, text).has_value());
  }
  fs::path m_folder;
};

TEST_F(StopList, FileBytesAndWritesOnlyOnChange) {
  const auto file = m_folder / "home" / "stopped.json";
  // Clearing in a missing file changes nothing, so it succeeds and creates no file.
  ASSERT_TRUE(clear_in(file, "a").has_value());
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(mark_in(file, "b").has_value());
  ASSERT_TRUE(mark_in(file, "a").has_value());
  // Marked as b then a, but written in ascending order, since the ids live in a sorted set.
  EXPECT_EQ(bytes(file), "{\n  \"stopped\": [\n    \"a\",\n    \"b\"\n  ]\n}");
  // A mark already there writes nothing: the extra key stays.
  put(file, R"({"stopped": ["b", "a"], "other": 1})");
  ASSERT_TRUE(mark_in(file, "a").has_value());
  EXPECT_EQ(bytes(file), R"({"stopped": ["b", "a"], "other": 1})");
  EXPECT_EQ(load_from(file).stopped, (std::set<std::string>{"a", "b"}));
  ASSERT_TRUE(clear_in(file, "a").has_value());
  ASSERT_TRUE(clear_in(file, "b").has_value());
  // The first clear rewrites the file from the set alone, so the extra key is gone; the second
  // leaves an empty array, not a missing key.
  EXPECT_EQ(bytes(file), "{\n  \"stopped\": []\n}");
  // A temporary file left over from one of the writes would show up here.
  for (const auto& entry : fs::directory_iterator(file.parent_path())) EXPECT_EQ(entry.path().filename(), "stopped.json");
}

TEST_F(StopList, ReadsForgiveWhatTheyCannotUse) {
  struct Case {
    std::string text;
    std::set<std::string> ids;
  };
  // Anything but a proper record gives the empty set: a number, plain text, a repeated key, a text
  // in place of the array, or bytes that are not UTF-8. An object without the key is valid and
  // also empty.
  const Case cases[] = {
      {"{}", {}},
      {R"({"stopped": ["x"]})", {"x"}},
      {"12", {}},
      {"plain text", {}},
      {R"({"stopped": ["x"], "stopped": ["y"]})", {}},
      {R"({"stopped": "x"})", {}},
      {"\xff\xfe", {}},
  };
  const auto file = m_folder / "stopped.json";
  for (const auto& c : cases) {
    put(file, c.text);
    EXPECT_EQ(load_from(file).stopped, c.ids) << c.text;
  }
  EXPECT_TRUE(load_from(m_folder / "missing.json").stopped.empty());
  // The empty path loads as an empty set, so the mark counts as a change and the failure comes
  // from the save.
  EXPECT_EQ(mark_in("", "a").error().kind(), "noHomeDir");
}

// Paths are compared as plain text: a trailing slash or a "." segment makes a different root, even
// where the file system would see the same folder.
TEST_F(StopList, LaunchedRootsCompareTheTextAsItIs) {
  const auto file = m_folder / "launched.json";
  ASSERT_TRUE(pty::launched::mark_in(file, "/w/a").has_value());
  ASSERT_TRUE(pty::launched::mark_in(file, "/w/a").has_value());
  EXPECT_EQ(bytes(file), "{\n  \"used\": [\n    \"/w/a\"\n  ]\n}");
  EXPECT_TRUE(pty::launched::seen_in(file, "/w/a"));
  EXPECT_FALSE(pty::launched::seen_in(file, "/w/a/"));
  EXPECT_FALSE(pty::launched::seen_in(file, "/w/./a"));
  EXPECT_EQ(pty::launched::mark_in("", "/w/a").error().kind(), "noHomeDir");
}

}  // namespace
}  // namespace mq::stopped_sessions
