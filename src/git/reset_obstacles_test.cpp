// Tests of what stops a worktree reset for good until the user acts (another user's entries in a
// record, an application home that cannot take the copy) and of a reset that waits for another:
// nothing of a record is removed that was not kept, and the error says what blocks.
#include "git/chains.h"

#include "git/reset_records.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "git/test_user.h"
#include "git/write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace mq::git::write::reset_obstacle_tests {
namespace {

using testing::RepoWithOrigin;
using testing::TempDir;
using testing::read_file;
using testing::record_entries;
using testing::write_file;
using Path = std::filesystem::path;

constexpr std::string_view false_promise = "Resetting again finishes what was left";

// Every record the home keeps, anywhere under its runs folder.
std::vector<Path> kept_records(const testing::TempHome& home) {
  std::vector<Path> out;
  const Path runs = home.path() / "ui-state" / "runs";
  std::error_code error;
  if (!std::filesystem::is_directory(runs, error)) return out;
  for (const auto& shelf : std::filesystem::directory_iterator(runs)) {
    if (!shelf.is_directory()) continue;
    for (const auto& record : std::filesystem::directory_iterator(shelf.path())) out.push_back(record.path());
  }
  return out;
}

std::string reset_text(const Path& root) {
  const auto done = reset_worktree(root);
  return done ? std::string() : std::string(done.error().kind()) + ": " + done.error().to_string();
}

TEST(ResetObstacles, AnotherUsersEntryIsNeverDeletedAndTheErrorSaysWhatToDo) {
  // Root makes the entries that another user may not read or empty; the reset runs as nobody.
  const testing::BoundUser user = testing::bound_user();
  if (!user.as) GTEST_SKIP() << "another user's entries can be made only by root, with a user nobody to reset as";
  struct Case {
    std::string_view name;
    std::string foreign;      // relative to the worktree: the entry root keeps
    unsigned mode;            // its mode
    bool copied;              // whether the record can be read whole, and so is kept
    std::string named;        // what the error names, relative to the worktree ("" for the foreign entry)
    std::string_view remedy;  // what the error says to do
  };
  const std::vector<Case> cases{
      {"a folder nobody but root may enter", ".vzk/run/by-root", 0700, false, "",
       "cannot be read by this user (another user owns it, or its permissions cannot be changed); let this user "
       "read it, or remove it as its owner (for example with sudo rm -r)"},
      {"the record folder itself", ".vzk", 0700, false, "", "cannot be read by this user"},
      {"a folder root lets others read but not empty", ".vzk/run/by-root", 0755, true, ".vzk.deleting-",
       "belongs to another user, who alone may empty it; remove it as its owner (for example with sudo rm -r)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    RepoWithOrigin fixture;
    TempDir notes;
    ASSERT_TRUE(exclude_ours(fixture.repo));
    write_file(fixture.repo / ".vzk" / "run" / "state.json", "{}");
    write_file(fixture.repo / c.foreign / "kept-by-root", "r");
    testing::give_all_to({fixture.dir.path(), home.path(), notes.path()}, user.as);
    testing::give_to(fixture.repo / c.foreign, {0, 0});
    ASSERT_EQ(::chmod((fixture.repo / c.foreign).c_str(), c.mode), 0);

    const auto first = testing::in_child(user.as, home.path(), notes.path(), [&] { return reset_text(fixture.repo); });
    ASSERT_TRUE(first.exited);
    EXPECT_EQ(first.code, 1) << first.logged;
    EXPECT_TRUE(first.said.starts_with("worktreeResetBlocked: the reset did not finish: ")) << first.said;
    EXPECT_NE(first.said.find(c.remedy), std::string::npos) << first.said;
    EXPECT_EQ(first.said.find(false_promise), std::string::npos) << first.said;
    // The entry is named where it now lies.
    Path entry = fixture.repo / c.foreign;
    if (!c.named.empty()) {
      const auto entries = record_entries(fixture.repo);
      ASSERT_EQ(entries.size(), 1U) << ::testing::PrintToString(entries);
      ASSERT_TRUE(entries.front().starts_with(c.named)) << entries.front();
      entry = fixture.repo / entries.front() / Path(c.foreign).lexically_relative(".vzk");
    } else {
      EXPECT_EQ(record_entries(fixture.repo), std::vector<std::string>{".vzk"});
      EXPECT_EQ(read_file(fixture.repo / ".vzk" / "run" / "state.json"), "{}");
    }
    EXPECT_NE(first.said.find(entry.string() + " "), std::string::npos) << first.said;
    EXPECT_EQ(read_file(entry / "kept-by-root"), "r");
    const auto kept = kept_records(home);
    ASSERT_EQ(kept.size(), c.copied ? 1U : 0U);
    if (c.copied) {
      EXPECT_EQ(read_file(kept.front() / "run" / "by-root" / "kept-by-root"), "r");
    }

    // Once the owner has done what the error said, the reset finishes.
    std::filesystem::remove_all(entry);
    const auto second = testing::in_child(user.as, home.path(), notes.path(), [&] { return reset_text(fixture.repo); });
    EXPECT_EQ(second.code, 0) << second.said << "\n" << second.logged;
    EXPECT_EQ(record_entries(fixture.repo), std::vector<std::string>{});
  }
}

// Makes `home`'s runs folder a small file system of its own, seen only by this process, which
// must be root: a size in bytes, or a count of files and folders. False when the system refuses.
bool small_runs_folder(const Path& home, const std::string& options) {
  const Path runs = home / "ui-state" / "runs";
  std::filesystem::create_directories(runs);
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return ::mount("mq-test", runs.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TEST(ResetObstacles, AHomeThatCannotTakeTheCopySaysWhatBlocksAndTouchesNothing) {
  const testing::BoundUser user = testing::bound_user();
  struct Case {
    std::string_view name;
    std::function<bool(const Path& home)> block;  // false: this machine cannot stage it
    bool as_user;                                 // permissions must bind
    std::string_view says;
  };
  const std::vector<Case> cases{
      {"the runs folder is a file",
       [](const Path& home) {
         write_file(home / "ui-state" / "runs", "not a folder");
         return true;
       },
       false, "/ui-state/runs is a file where the records need a folder; move it away"},
      {"the branch's folder of records is a file",
       [](const Path& home) {
         write_file(home / "ui-state" / "runs" / "main", "not a folder");
         return true;
       },
       false, "/ui-state/runs/main is a file where the records need a folder; move it away"},
      {"the shelf may not be written",
       [](const Path& home) {
         std::filesystem::create_directories(home / "ui-state" / "runs" / "main");
         std::filesystem::permissions(home / "ui-state" / "runs" / "main",
                                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         return true;
       },
       true, "this user may not write in "},
      {"the disk is full",
       [](const Path& home) { return ::geteuid() == 0 && small_runs_folder(home, "size=64k"); }, false,
       "has no room left (no free space or no free inodes); free some there"},
      {"the disk is out of inodes",
       [](const Path& home) { return ::geteuid() == 0 && small_runs_folder(home, "nr_inodes=4"); }, false,
       "has no room left (no free space or no free inodes); free some there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.as_user && !user.available) continue;
    testing::TempHome home;
    RepoWithOrigin fixture;
    TempDir notes;
    ASSERT_TRUE(exclude_ours(fixture.repo));
    const Path vzk = fixture.repo / ".vzk";
    write_file(vzk / "run" / "big", std::string(std::size_t{1} << 20, 'x'));
    for (int f = 0; f < 16; ++f) write_file(vzk / "run" / "small" / std::to_string(f), std::to_string(f));
    // The user's work: a staged change, a further change on top of it and an untracked file.
    write_file(fixture.repo / "a.txt", "staged\n");
    testing::git_ok(fixture.repo, {"add", "a.txt"});
    write_file(fixture.repo / "a.txt", "changed\n");
    write_file(fixture.repo / "stray.txt", "mine");
    const auto as = c.as_user ? user.as : std::nullopt;
    testing::give_all_to({fixture.dir.path(), home.path(), notes.path()}, as);

    const auto reset = testing::in_child(as, home.path(), notes.path(), [&]() -> std::string {
      // The block is staged in the child, so a file system mounted for it is seen by this reset alone.
      if (!c.block(home.path())) return "skipped";
      return reset_text(fixture.repo);
    });
    ASSERT_TRUE(reset.exited);
    if (reset.said == "skipped") {
      std::cerr << "[ skipped  ] " << c.name << ": this machine cannot stage it\n";
      continue;
    }
    EXPECT_EQ(reset.code, 1);
    EXPECT_TRUE(reset.said.starts_with("worktreeResetBlocked: the reset did not finish: the run record at " +
                                       vzk.string() + " could not be kept at "))
        << reset.said;
    EXPECT_NE(reset.said.find(", and nothing was touched (the worktree's files, its index and its run records are "
                              "as they were): "),
              std::string::npos)
        << reset.said;
    EXPECT_NE(reset.said.find(c.says), std::string::npos) << reset.said;
    EXPECT_EQ(reset.said.find(false_promise), std::string::npos) << reset.said;
    EXPECT_EQ(record_entries(fixture.repo), std::vector<std::string>{".vzk"});
    EXPECT_EQ(read_file(vzk / "run" / "big").size(), std::size_t{1} << 20);
    EXPECT_EQ(read_file(vzk / "run" / "small" / "15"), "15");
    EXPECT_EQ(read_file(fixture.repo / "a.txt"), "changed\n");
    EXPECT_EQ(testing::git_ok(fixture.repo, {"-c", "safe.directory=*", "show", ":a.txt"}), "staged\n");
    EXPECT_EQ(read_file(fixture.repo / "stray.txt"), "mine");
    std::error_code ignored;
    std::filesystem::permissions(home.path() / "ui-state" / "runs" / "main", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
}

TEST(ResetObstacles, AStaleIndexLockIsNamedAndTheResetAfterItsRemovalKeepsEachRecordOnce) {
  struct Case {
    std::string_view name;
    bool linked;  // a linked worktree keeps its index, and its lock, in a git folder of its own
  };
  const std::vector<Case> cases{{"the repository's own tree", false}, {"a linked worktree", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    RepoWithOrigin fixture;
    Path tree = fixture.repo;
    Path lock = fixture.repo / ".git" / "index.lock";
    if (c.linked) {
      tree = fixture.dir.path() / "lane";
      testing::git_ok(fixture.repo, {"worktree", "add", "-q", "-b", "lane", tree.string()});
      lock = fixture.repo / ".git" / "worktrees" / "lane" / "index.lock";
    }
    ASSERT_TRUE(exclude_ours(tree));
    write_file(tree / ".vzk" / "run" / "state.json", "{}");
    write_file(tree / ".vzk.reset-1-2" / "old.json", "before");
    write_file(tree / "a.txt", "changed");
    write_file(tree / "stray.txt", "mine");
    write_file(lock, "");  // what a git that ended early leaves

    const auto refused = reset_worktree(tree);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), "worktreeResetBlocked");
    EXPECT_EQ(refused.error().to_string(),
              "the reset did not finish: git could not write the index of " + tree.string() + ", because " +
                  lock.string() +
                  " is there: git keeps that file while it writes the index, and one left behind by a git that ended "
                  "early stops every reset. When no git runs in this worktree, remove that file. Resetting again "
                  "meets the same obstacle until it is cleared.");
    EXPECT_EQ(read_file(tree / "a.txt"), "changed");
    EXPECT_EQ(read_file(tree / "stray.txt"), "mine");
    EXPECT_EQ(record_entries(tree), (std::vector<std::string>{".vzk", ".vzk.reset-1-2"}));

    std::filesystem::remove(lock);
    const auto reset = reset_worktree(tree);
    ASSERT_TRUE(reset) << reset.error().to_string();
    EXPECT_EQ(read_file(tree / "a.txt"), "a\n");
    EXPECT_FALSE(std::filesystem::exists(tree / "stray.txt"));
    EXPECT_EQ(record_entries(tree), std::vector<std::string>{});
    // Both records were kept before the first reset met the lock; the second keeps no copy of its own.
    std::vector<std::string> kept;
    for (const auto& record : kept_records(home)) {
      kept.push_back(std::filesystem::exists(record / "old.json") ? read_file(record / "old.json")
                                                                  : read_file(record / "run" / "state.json"));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"before", "{}"}));
  }
}

// Sets how long a reset waits for another, for one test.
class Patience {
 public:
  explicit Patience(std::chrono::milliseconds wait) : m_before(reset_lock_patience()) { reset_lock_patience() = wait; }
  ~Patience() { reset_lock_patience() = m_before; }
  Patience(const Patience&) = delete;
  Patience& operator=(const Patience&) = delete;

 private:
  std::chrono::milliseconds m_before;
};

TEST(ResetObstacles, AnotherResetHoldingTheLockIsWaitedForABoundedTimeAndNamed) {
  testing::TempHome home;
  RepoWithOrigin fixture;
  ASSERT_TRUE(exclude_ours(fixture.repo));
  write_file(fixture.repo / ".vzk" / "run" / "state.json", "{}");
  write_file(fixture.repo / "a.txt", "changed");
  const Path lock = fixture.repo / ".git" / "vzk-reset.lock";
  // Another reset of this worktree: a descriptor of its own holding the lock, as a process that
  // hangs would.
  const int peer = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(::flock(peer, LOCK_EX), 0);
  const Patience patience(std::chrono::milliseconds(300));

  const auto started = std::chrono::steady_clock::now();
  const auto refused = reset_worktree(fixture.repo);
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "worktreeResetBusy");
  EXPECT_EQ(refused.error().to_string(),
            "the reset did not start: another reset of this worktree is still running after 0.3 seconds of waiting, "
            "and it holds " +
                lock.string() + ". Nothing was touched; reset again once it has ended.");
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(3));
  EXPECT_EQ(read_file(fixture.repo / "a.txt"), "changed");
  EXPECT_EQ(read_file(fixture.repo / ".vzk" / "run" / "state.json"), "{}");
  // The root's turn was given back: its next write runs.
  EXPECT_TRUE(add(fixture.repo, "a.txt")) << "the turn is still held";

  ASSERT_EQ(::close(peer), 0);
  const auto reset = reset_worktree(fixture.repo);
  ASSERT_TRUE(reset) << reset.error().to_string();
  EXPECT_EQ(read_file(fixture.repo / "a.txt"), testing::git_ok(fixture.repo, {"show", "HEAD:a.txt"}));
  EXPECT_EQ(record_entries(fixture.repo), std::vector<std::string>{});
}

}  // namespace
}  // namespace mq::git::write::reset_obstacle_tests
