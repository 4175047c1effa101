// Tests of a retirement whose record its owner closed, or holds an entry of another user: what is
// copied is the whole record, and what could not be copied stays with its worktree and branch; and of
// a retirement run again over what one cut short left: it finishes, keeping the record once and whole.
#include "runs/chain.h"

#include "git/test_home.h"
#include "git/test_repo.h"
#include "git/test_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace mq::runs::chain {
namespace {

using git::testing::git_ok;
using git::testing::read_file;
using git::testing::RepoWithOrigin;
using git::testing::TempDir;
using git::testing::write_file;
using Path = std::filesystem::path;

TEST(ChainRetire, WhatItsOwnerClosedIsCopiedWholeAndWhatCannotBeCopiedStaysWithTheWorktree) {
  const git::testing::BoundUser user = git::testing::bound_user();
  if (!user.available) GTEST_SKIP() << "running as root, and there is no user nobody to retire as";
  struct Case {
    std::string_view name;
    std::function<void(const Path& vzk)> make;  // run as the test, before the folders are given away
    bool needs_root = false;                    // the case makes an entry of root's
    bool kept = true;                           // whether the record is kept
    bool resumable = false;                     // a run to resume keeps the worktree even so
    bool tree_stays = false;                    // the worktree is still there afterwards
  };
  const std::vector<Case> cases{
      // Kept whole; the worktree's removal then cannot enter the folder and leaves it, whole, behind.
      {"the record folder closed by its owner",
       [](const Path& vzk) { std::filesystem::permissions(vzk, std::filesystem::perms::none); }, false, true, false,
       true},
      {"a file closed by its owner",
       [](const Path& vzk) { std::filesystem::permissions(vzk / "notes.txt", std::filesystem::perms::none); }},
      {"a folder that only root may enter",
       [](const Path& vzk) {
         write_file(vzk / "by-root" / "f", "r");
         ASSERT_EQ(::lchown((vzk / "by-root").c_str(), 0, 0), 0);
         ASSERT_EQ(::lchown((vzk / "by-root" / "f").c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod((vzk / "by-root").c_str(), 0700), 0);
       },
       true, false},
      {"a file closed by its owner in a run that can be resumed",
       [](const Path& vzk) {
         write_file(vzk / "runs" / "r" / "state.json", "{}");
         std::filesystem::permissions(vzk / "notes.txt", std::filesystem::perms::none);
       },
       false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !user.as) continue;
    git::testing::TempHome home;
    RepoWithOrigin fixture;
    TempDir notes;
    const Path tree = fixture.dir.path() / ".worktrees" / "repo" / "c1";
    git_ok(fixture.repo, {"worktree", "add", tree.string(), "-b", "c1"});
    // No state.json: nothing reads this as a run to resume, so only the copy decides what stays.
    const Path vzk = tree / ".vzk";
    write_file(vzk / "notes.txt", "the only copy");
    git::testing::give_all_to({fixture.dir.path(), home.path(), notes.path()}, user.as);
    c.make(vzk);
    const Chain chain{.repo = fixture.repo, .worktree = tree, .branch = "c1", .governance = fixture.repo, .mode = std::nullopt};

    const auto retired = git::testing::in_child(user.as, home.path(), notes.path(), [&] {
      std::string leftovers;
      for (const auto& leftover : Chain::retire(chain)) leftovers += leftover.text + "; ";
      return leftovers;
    });
    ASSERT_TRUE(retired.exited);
    EXPECT_EQ(retired.logged.find("preserved at \n"), std::string::npos) << retired.logged;
    EXPECT_EQ(retired.logged.find("preserved at :"), std::string::npos) << retired.logged;
    const Path shelf = home.path() / "ui-state" / "runs" / "c1";
    if (c.kept) {
      ASSERT_TRUE(std::filesystem::is_directory(shelf)) << retired.logged;
      std::vector<Path> kept;
      for (const auto& record : std::filesystem::directory_iterator(shelf)) kept.push_back(record.path());
      ASSERT_EQ(kept.size(), 1U);
      EXPECT_NE(retired.logged.find("[chain] the run's record was preserved at " + kept.front().string()),
                std::string::npos)
          << retired.logged;
      std::filesystem::permissions(kept.front() / "notes.txt", std::filesystem::perms::owner_read,
                                   std::filesystem::perm_options::add);
      EXPECT_EQ(read_file(kept.front() / "notes.txt"), "the only copy");
      EXPECT_EQ(std::filesystem::exists(tree), c.tree_stays) << retired.said;
      if (c.resumable) {
        // The record that stays keeps the permissions its owner gave it.
        struct stat status{};
        ASSERT_EQ(::lstat((vzk / "notes.txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0U);
        EXPECT_EQ(read_file(kept.front() / "runs" / "r" / "state.json"), "{}");
      }
    } else {
      EXPECT_FALSE(std::filesystem::exists(shelf) && !std::filesystem::is_empty(shelf)) << "a partial copy stays";
      EXPECT_NE(retired.logged.find("[chain] the run's record was not fully preserved at "), std::string::npos)
          << retired.logged;
      EXPECT_NE(retired.logged.find((vzk / "by-root").string() + " (not readable by this user)"), std::string::npos)
          << retired.logged;
      EXPECT_NE(retired.logged.find("[chain] the worktree at " + tree.string() + " stays with its run's record"),
                std::string::npos)
          << retired.logged;
      EXPECT_EQ(read_file(vzk / "notes.txt"), "the only copy");
      EXPECT_EQ(read_file(vzk / "by-root" / "f"), "r");
      EXPECT_TRUE(retired.said.empty()) << retired.said;
      // Asked as the test, which may not own the repository now.
      EXPECT_NE(git_ok(fixture.repo, {"-c", "safe.directory=*", "branch", "--list", "c1"}), "");
    }
    std::error_code ignored;  // the test's folders must be removable again
    std::filesystem::permissions(vzk, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  }
}

// The entries of a folder of kept records, hidden ones included, sorted.
std::vector<std::string> entries_of(const Path& shelf) {
  std::vector<std::string> out;
  std::error_code error;
  if (!std::filesystem::is_directory(shelf, error)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(shelf)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct Lane {
  Path tree;
  Path shelf;
  Chain chain;
};

// A chain's worktree on its own branch "c1", merged (it adds nothing), with a finished run's record.
Lane lane_with_record(const RepoWithOrigin& fixture, const git::testing::TempHome& home) {
  const Path tree = fixture.dir.path() / ".worktrees" / "repo" / "c1";
  git_ok(fixture.repo, {"worktree", "add", "-q", tree.string(), "-b", "c1"});
  write_file(tree / ".vzk" / "notes.txt", "the only copy");
  write_file(tree / ".vzk" / "steps" / "log", "lines");
  return Lane{.tree = tree,
              .shelf = home.path() / "ui-state" / "runs" / "c1",
              .chain = Chain{.repo = fixture.repo, .worktree = tree, .branch = "c1", .governance = fixture.repo,
                             .mode = std::nullopt}};
}

void expect_retired_once(const RepoWithOrigin& fixture, const Lane& lane) {
  const auto kept = entries_of(lane.shelf);
  ASSERT_EQ(kept.size(), 1U) << ::testing::PrintToString(kept);
  EXPECT_FALSE(kept.front().starts_with(".")) << kept.front();
  EXPECT_EQ(read_file(lane.shelf / kept.front() / "notes.txt"), "the only copy");
  EXPECT_EQ(read_file(lane.shelf / kept.front() / "steps" / "log"), "lines");
  EXPECT_FALSE(std::filesystem::exists(lane.tree));
  const std::string listed = git_ok(fixture.repo, {"-c", "safe.directory=*", "worktree", "list", "--porcelain"});
  EXPECT_EQ(listed.find(lane.tree.string()), std::string::npos) << listed;
  EXPECT_EQ(git_ok(fixture.repo, {"-c", "safe.directory=*", "branch", "--list", "c1"}), "");
}

TEST(ChainRetire, RunAgainOverWhatAKillLeftItFinishesAndKeepsTheRecordOnceAndWhole) {
  struct Case {
    std::string_view name;
    std::function<void(const Lane& lane)> leave;  // what the retirement cut short left
  };
  const auto copied = [](const Lane& lane) {
    std::filesystem::create_directories(lane.shelf);
    std::filesystem::copy(lane.tree / ".vzk", lane.shelf / "2026-01-02T03-04-05Z", std::filesystem::copy_options::recursive);
  };
  const std::vector<Case> cases{
      {"while copying the record",
       [](const Lane& lane) { write_file(lane.shelf / ".copying-2026-01-02T03-04-05Z-4242-0" / "notes.txt", "the on"); }},
      {"once the copy had its name", copied},
      {"while removing the worktree",
       [&](const Lane& lane) {
         copied(lane);
         // The record went aside in one rename before the removal began, which stopped part way.
         std::filesystem::rename(lane.tree / ".vzk", lane.tree / ".vzk.deleting-4242-1-0");
         std::filesystem::remove_all(lane.tree / ".vzk.deleting-4242-1-0" / "steps");
         std::filesystem::remove(lane.tree / ".git");
         std::filesystem::remove(lane.tree / "a.txt");
       }},
      {"once the worktree was removed, before its branch",
       [&](const Lane& lane) {
         copied(lane);
         std::filesystem::remove_all(lane.tree);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    git::testing::TempHome home;
    RepoWithOrigin fixture;
    const Lane lane = lane_with_record(fixture, home);
    c.leave(lane);

    const auto leftovers = Chain::retire(lane.chain);
    EXPECT_TRUE(leftovers.empty()) << leftovers.front().text;
    expect_retired_once(fixture, lane);
  }
}

TEST(ChainRetire, ARemovalThatStoppedInsideTheRecordIsFinishedWithoutKeepingWhatWasLeftOfIt) {
  const git::testing::BoundUser user = git::testing::bound_user();
  if (!user.available) GTEST_SKIP() << "running as root, and there is no user nobody to retire as";
  git::testing::TempHome home;
  RepoWithOrigin fixture;
  TempDir notes;
  const Lane lane = lane_with_record(fixture, home);
  write_file(lane.tree / ".vzk" / "steps" / "stuck" / "f", "stays");
  git::testing::give_all_to({fixture.dir.path(), home.path(), notes.path()}, user.as);
  // Its owner may not empty this folder, so the worktree's removal stops inside the record, as a
  // kill there would stop it.
  ASSERT_EQ(::chmod((lane.tree / ".vzk" / "steps" / "stuck").c_str(), 0555), 0);
  const auto retire = [&] {
    std::string leftovers;
    for (const auto& leftover : Chain::retire(lane.chain)) leftovers += leftover.text + "; ";
    return leftovers;
  };

  const auto first = git::testing::in_child(user.as, home.path(), notes.path(), retire);
  ASSERT_TRUE(first.exited);
  EXPECT_NE(first.said, "") << "the removal was expected to stop";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(lane.tree)) {
    if (entry.is_directory() && !entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
  }
  const auto second = git::testing::in_child(user.as, home.path(), notes.path(), retire);
  ASSERT_TRUE(second.exited);
  EXPECT_EQ(second.said, "") << second.logged;
  const auto kept = entries_of(lane.shelf);
  ASSERT_EQ(kept.size(), 1U) << ::testing::PrintToString(kept);
  EXPECT_EQ(read_file(lane.shelf / kept.front() / "steps" / "stuck" / "f"), "stays");
  expect_retired_once(fixture, lane);
}

}  // namespace
}  // namespace mq::runs::chain
