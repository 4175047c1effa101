// Tests of the working-tree status: the porcelain parser and real status reads.
#include "git/status.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

namespace mq::git::status {
namespace {

using testing::git_ok;
using testing::RepoWithOrigin;
using testing::write_file;

// Builds output as git writes it with -z: a NUL after each field, the last one included. A rename
// is passed as two fields, the entry and then its source path.
std::string z(std::initializer_list<std::string_view> fields) {
  std::string out;
  for (auto field : fields) {
    out.append(field);
    out.push_back('\0');
  }
  return out;
}

// Feeds parse a header and no entries, covering the forms with and without an upstream. The
// unreadable count shows that a bad number falls back to 0 without losing the branch.
TEST(StatusParse, ReadsTheBranchHeader) {
  struct Case {
    std::string_view name;
    std::string header;
    std::string branch;
    std::uint32_t ahead;
    std::uint32_t behind;
  };
  const Case cases[] = {
      {"tracking, even", "## main...origin/main", "main", 0, 0},
      {"ahead and behind", "## main...origin/main [ahead 2, behind 3]", "main", 2, 3},
      {"behind only", "## main...origin/main [behind 1]", "main", 0, 1},
      {"upstream gone", "## feat...origin/feat [gone]", "feat", 0, 0},
      {"no upstream", "## topic/x", "topic/x", 0, 0},
      {"detached", "## HEAD (no branch)", "HEAD (no branch)", 0, 0},
      {"no commit yet", "## No commits yet on main", "No commits yet on main", 0, 0},
      {"unreadable count", "## main...origin/main [ahead x]", "main", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected branch is left empty because parse only stores it and the header does not
    // affect it.
    const RootStatus status = parse("/r", "", z({c.header}));
    EXPECT_EQ(status.branch, c.branch);
    EXPECT_EQ(status.ahead, c.ahead);
    EXPECT_EQ(status.behind, c.behind);
  }
}

// Each case states both lists in full, so an entry that lands in the wrong list, or in both, fails
// as well as a missing one. The rename cases also prove that the source path does not turn into an
// entry.
TEST(StatusParse, ClassifiesEntries) {
  struct Case {
    std::string_view name;
    std::string output;
    std::vector<FileChange> staged;
    std::vector<FileChange> unstaged;
  };
  using enum FileState;
  const Case cases[] = {
      {"modified twice", z({"MM f"}), {{"f", modified}}, {{"f", modified}}},
      {"added then changed", z({"AM f"}), {{"f", added}}, {{"f", modified}}},
      {"deleted in worktree", z({" D f"}), {}, {{"f", deleted}}},
      {"type change", z({"T  f"}), {{"f", modified}}, {}},
      {"rename takes the new path", z({"R  new name", "old name"}), {{"new name", renamed}}, {}},
      {"rename then modified", z({"RM n", "o"}), {{"n", renamed}}, {{"n", modified}}},
      {"conflict UU", z({"UU f"}), {}, {{"f", conflicted}}},
      {"conflict AA", z({"AA f"}), {}, {{"f", conflicted}}},
      {"conflict DD", z({"DD f"}), {}, {{"f", conflicted}}},
      {"conflict AU", z({"AU f"}), {}, {{"f", conflicted}}},
      {"conflict UD", z({"UD f"}), {}, {{"f", conflicted}}},
      {"untracked", z({"?? dir/new.txt"}), {}, {{"dir/new.txt", untracked}}},
      {"ignored gives nothing", z({"!! f"}), {}, {}},
      {"names keep blanks, quotes and arrows", z({" M a \"b\" -> c"}), {},
       {{"a \"b\" -> c", modified}}},
      {"sorted byte by byte", z({"A  b.txt", "A  a/x.txt", "A  a.txt"}),
       {{"a.txt", added}, {"a/x.txt", added}, {"b.txt", added}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RootStatus status = parse("/r", "", c.output);
    EXPECT_EQ(status.staged, c.staged);
    EXPECT_EQ(status.unstaged, c.unstaged);
  }
}

// Both threads mount "/w/a". The first wins with its id "t1", even though the second has a
// recorded branch.
TEST(StatusParse, ExpectedBranchComesFromTheFirstThreadMountingTheRoot) {
  const std::vector<ThreadView> threads = {
      {.id = "t1", .branch = std::nullopt, .worktrees = {"/w/a"}},
      {.id = "t2", .branch = "feature", .worktrees = {"/w/b", "/w/a"}},
  };
  EXPECT_EQ(expected_branch(threads, "/w/a"), "t1");
  EXPECT_EQ(expected_branch(threads, "/w/b"), "feature");
  EXPECT_EQ(expected_branch(threads, "/w/b/"), "");  // compared byte for byte
  EXPECT_EQ(expected_branch(threads, "/w/c"), "");
}

// Walks one status through the three situations: nothing expected, the same branch expected,
// another branch expected. The field is set directly because drift_of looks only at the stored
// texts.
TEST(StatusParse, DriftOnlyWhenAnExpectedBranchDiffers) {
  RootStatus status = parse("/r", "", z({"## main"}));
  EXPECT_FALSE(drift_of(status));
  status.expected_branch = "main";
  EXPECT_FALSE(drift_of(status));
  status.expected_branch = "t1";
  const auto drift = drift_of(status);
  ASSERT_TRUE(drift);
  // Comparing the dumped text also fixes the order of the keys, which ordered_json keeps as
  // inserted.
  EXPECT_EQ(to_json(*drift).dump(), R"({"root":"/r","expected":"t1","actual":"main"})");
}

// Runs real git, which without -z would quote such names. The fixture has already committed a.txt,
// so staging new content makes it modified rather than added.
TEST(Status, ReportsUnusualNamesAsRealPaths) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "with space.txt", "x");
  write_file(fixture.repo / "ñandú.txt", "x");
  write_file(fixture.repo / "a.txt", "changed\n");
  git_ok(fixture.repo, {"add", "a.txt"});
  // The qualified name is needed: the variable being declared is already in scope here and hides
  // the function.
  const auto status = git::status::status(fixture.repo, "");
  ASSERT_TRUE(status) << status.error().to_string();
  EXPECT_EQ(status->branch, "main");
  EXPECT_EQ(status->staged, (std::vector<FileChange>{{"a.txt", FileState::modified}}));
  // "w" sorts before "ñ" because the UTF-8 form of "ñ" starts with a higher byte.
  EXPECT_EQ(status->unstaged, (std::vector<FileChange>{{"with space.txt", FileState::untracked},
                                                       {"ñandú.txt", FileState::untracked}}));
  EXPECT_EQ(to_json(*status)["expectedBranch"], "");
}

// Guards the GIT_OPTIONAL_LOCKS setting that worktree::git puts on the command.
TEST(Status, AReadNeverWritesTheIndex) {
  RepoWithOrigin fixture;
  fixture.commit_file("b.txt", "b");
  // Same content, a new time: a status that may take the lock stores the refreshed stat data.
  const auto file = fixture.repo / "b.txt";
  // Moving the time by an hour makes the file differ from the stat data in the index, which gives
  // git a reason to refresh it. Without this step the test could pass even if locks were allowed.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::hours(1));
  // The word struct is required because the function stat hides the type of the same name.
  struct stat before {};
  ASSERT_EQ(::stat((fixture.repo / ".git" / "index").c_str(), &before), 0);
  ASSERT_TRUE(git::status::status(fixture.repo, "main"));
  struct stat after {};
  ASSERT_EQ(::stat((fixture.repo / ".git" / "index").c_str(), &after), 0);
  // Git writes a new index to index.lock and renames it into place, so a rewrite shows as a
  // different inode number.
  EXPECT_EQ(before.st_ino, after.st_ino) << "the index was written again";
}

// Git searches parent folders for a repository, so this relies on the temporary folder not lying
// inside one. Git's non-zero exit then becomes an error that starts with the step.
TEST(Status, NotARepositoryFailsWithTheStep) {
  testing::TempDir dir;
  const auto status = git::status::status(dir.path(), "");
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().to_string().starts_with("git error: reading the status: ")) << status.error().to_string();
}

// The fixture pushes its first commit and sets the upstream. One more local commit therefore puts
// main exactly 1 ahead and 0 behind, with no fetch needed.
TEST(Status, CountsAheadOfOrigin) {
  RepoWithOrigin fixture;
  fixture.commit_file("b.txt", "b");
  const auto status = git::status::status(fixture.repo, "main");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->ahead, 1u);
  EXPECT_EQ(status->behind, 0u);
  EXPECT_FALSE(drift_of(*status));
}

}  // namespace
}  // namespace mq::git::status
