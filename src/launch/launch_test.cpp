// Tests of the program lookups.
#include "launch/launch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace mq::launch {
namespace {

namespace fs = std::filesystem;

// Sets PATH (or unsets it for none) for one test and puts the old value back.
class ScopedPath {
 public:
  // The old value is copied before PATH is changed, because the pointer from getenv may not stay
  // valid after setenv.
  explicit ScopedPath(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("PATH")) m_old = old;
    if (value) ::setenv("PATH", value->c_str(), 1);
    else ::unsetenv("PATH");
  }
  // Runs on an early return from a failed ASSERT too. An unset PATH is unset again and not made
  // empty, since the lookups treat an empty PATH as one empty folder, meaning the current one.
  ~ScopedPath() {
    if (m_old) ::setenv("PATH", m_old->c_str(), 1);
    else ::unsetenv("PATH");
  }
  // A copy would put the old PATH back when it ended, while the first object was still meant to
  // hold the new one.
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::optional<std::string> m_old;
};

// The tree is built so that the two lookups differ: "plain" is in both a and b but executable only
// in b, and "tool" is a folder in c but a program in b.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name joins the process id, so each test of this fixture has its own tree.
    m_root = fs::temp_directory_path() /
             ("mq-launch-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    fs::create_directories(m_root / "a");
    fs::create_directories(m_root / "b");
    fs::create_directories(m_root / "c" / "tool");  // a folder named like the program
    write(m_root / "a" / "plain", 0644);             // regular, not executable
    write(m_root / "b" / "plain", 0755);
    write(m_root / "b" / "tool", 0755);
    write(m_root / "a" / "only-plain", 0600);
    fs::create_symlink(m_root / "b" / "tool", m_root / "a" / "linked");
  }
  void TearDown() override { fs::remove_all(m_root); }

  // The mode is set by chmod after the stream has closed, because a stream creates files without
  // execute bits and the umask can remove others.
  static void write(const fs::path& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
  }
  std::string dir(const char* name) const { return (m_root / name).string(); }

  fs::path m_root;
};

TEST(LaunchComponents, CountsComponentsOfAProgramText) {
  struct Case {
    std::string_view program;
    std::size_t count;
  };
  // Two components make a text a path, so "bin/" with 1 is still searched on PATH while "./tool"
  // with 2 is not. In "/./a" the slash and "a" count, but the dot does not because it is not the
  // very first part. ".." counts like an ordinary name.
  const Case cases[] = {
      {"tool", 1}, {"", 0},          {"./tool", 2},   {"bin/tool", 2}, {"bin/", 1},
      {"bin//tool/", 2}, {"/", 1},   {"/usr/bin/x", 4}, {"a/./b", 2},  {"/./a", 2},
      {".", 1},    {"./", 1},        {"../tool", 2},  {"./.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(component_count(c.program), c.count);
  }
}

TEST_F(Launch, ExistsSearchesTheProcessPathForAnyRegularFile) {
  // The empty piece between the two colons stands for the current folder and must not end the
  // search before b. Folder c comes first, so its "tool" folder has to be passed over.
  ScopedPath path(dir("c") + ":" + dir("a") + "::" + dir("b"));
  struct Case {
    std::string program;
    bool exists;
  };
  const Case cases[] = {
      {"plain", true},       // not executable, still there
      {"only-plain", true},
      {"tool", true},        // c/tool is a folder, b/tool a file
      {"linked", true},      // a link to a regular file
      {"missing", false},
      {"", false},
      {(m_root / "b" / "tool").string(), true},
      {(m_root / "c" / "tool").string(), false},  // a folder
      {(m_root / "nope").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(exists(c.program), c.exists);
  }
}

// The current folder belongs to the whole process. The checks are EXPECTs, which do not return, so
// the old folder is restored before TearDown removes the tree.
TEST_F(Launch, ExistsTakesRelativePathsFromTheCurrentFolder) {
  ScopedPath path(std::nullopt);
  auto old = fs::current_path();
  fs::current_path(m_root);
  EXPECT_TRUE(exists("a/plain"));
  EXPECT_TRUE(exists("./a/plain"));
  EXPECT_FALSE(exists("a/missing"));
  EXPECT_FALSE(exists("plain"));  // PATH unset: bare names are nowhere
  fs::current_path(old);
}

TEST_F(Launch, ResolveInSearchesTheChildsPathForAnExecutable) {
  // The process's PATH holds only a folder named "tool", so a case that wrongly fell back to it
  // would find nothing or report c as searched.
  ScopedPath process_path(dir("c"));
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string name;
    std::string program;
    Env env;
    std::string found;  // empty: not found
    std::string searched;
  };
  const std::string ab = dir("a") + ":" + dir("b");
  // With a:b, "plain" skips the 0644 file in a and is found in b. A missing path-like program
  // still reports the child's PATH, although no folder of it was tried. The byte 0xFF is not valid
  // UTF-8 and comes back as the replacement character, EF BF BD.
  const Case cases[] = {
      {"execute bit needed on the search", "plain", {{"PATH", ab}}, dir("b") + "/plain", ""},
      {"no executable anywhere", "only-plain", {{"PATH", ab}}, "", ab},
      {"the last PATH pair wins", "tool", {{"PATH", dir("c")}, {"HOME", "/x"}, {"PATH", dir("b")}},
       dir("b") + "/tool", ""},
      {"a folder is not a program", "tool", {{"PATH", dir("c")}}, "", dir("c")},
      {"no PATH pair: the process's", "tool", {{"HOME", "/x"}}, "", dir("c")},
      {"path-like needs no execute bit", (m_root / "a" / "plain").string(), {}, (m_root / "a" / "plain").string(), ""},
      {"path-like missing", (m_root / "a" / "gone").string(), {{"PATH", ab}}, "", ab},
      {"invalid UTF-8 in the searched text", "zz", {{"PATH", "/x\xff"}}, "", "/x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = resolve_in(c.program, c.env);
    if (c.found.empty()) {
      // This has to stop the test on failure, since reading error() from a result that holds a
      // value is undefined.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().searched, c.searched);
      continue;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->path, fs::path(c.found));
    // The program to start is the full path that was found, not the bare name asked for.
    EXPECT_EQ(result->program, (Program{.program = c.found, .leading_args = {}}));
  }
}

// An unset PATH becomes the empty text, which is still one empty piece, so "tool" is looked for in
// the current folder before the lookup gives up.
TEST_F(Launch, ResolveInWithNoPathAnywhereSearchesTheEmptyText) {
  ScopedPath path(std::nullopt);
  auto result = resolve_in("tool", {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().searched, "");
}

}  // namespace
}  // namespace mq::launch
