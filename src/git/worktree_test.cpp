// Tests of worktree add and removal rules and of the merge state, on real repositories.
#include "git/worktree.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

namespace mq::git::worktree {
namespace {

using testing::git_ok;
using testing::read_file;
using testing::RepoWithOrigin;
using testing::write_file;

// Each test gets its own repository. The last part of the slots path has to equal the repository's
// folder name for the slot rule to accept trees under it, and the member follows fixture because
// its initializer reads it.
struct WorktreeTest : ::testing::Test {
  RepoWithOrigin fixture;
  std::filesystem::path slots = fixture.dir.path() / ".worktrees" / "repo";
};

TEST_F(WorktreeTest, AddThenUndoLeavesNothing) {
  const auto tree = slots / "t1";
  ASSERT_TRUE(add_from(fixture.repo, tree, "t1", std::nullopt));
  EXPECT_EQ(current_branch(tree), "t1");
  // Our folders are ignored in the new tree.
  write_file(tree / ".vzk" / "run.json", "{}");
  // The new file is untracked, so the tree is clean only because add_from wrote the exclusion.
  EXPECT_EQ(is_dirty(tree), false);

  EXPECT_TRUE(undo_add(fixture.repo, tree, OwnedBranch::just_created("t1")).empty());
  EXPECT_FALSE(std::filesystem::exists(tree));
  EXPECT_EQ(branch_exists(fixture.repo, "t1"), false);
  EXPECT_EQ(is_registered(fixture.repo, tree), false);
  // A second undo finds neither tree nor branch. Git's failure to delete the missing branch is not
  // reported, because nothing remains.
  EXPECT_TRUE(undo_add(fixture.repo, tree, OwnedBranch::just_created("t1")).empty());
}

TEST_F(WorktreeTest, AddFromAStartPoint) {
  const std::string first = git_ok(fixture.repo, {"rev-parse", "HEAD"});
  // Moves local main one commit past origin/main, so the two start points differ and the next
  // check shows which one was used.
  fixture.commit_file("b.txt", "b");
  const auto tree = slots / "t2";
  ASSERT_TRUE(add_from(fixture.repo, tree, "t2", "origin/main"));
  EXPECT_EQ(git_ok(tree, {"rev-parse", "HEAD"}), first);
  // Branch t2 already exists, so creating it again fails inside git, and the error must carry the
  // text describing the attempted step.
  const auto again = add_from(fixture.repo, slots / "t3", "t2", std::nullopt);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().to_string().starts_with(
      "git error: creating a worktree for 't2' in " + fixture.repo.string() + ": "))
      << again.error().to_string();
}

TEST_F(WorktreeTest, BranchCheckedOutElsewhereIsLeftBehind) {
  const auto tree = slots / "t1";
  ASSERT_TRUE(add_from(fixture.repo, tree, "t1", std::nullopt));
  const auto other = slots / "t1-again";
  // The force flag lets a second worktree check out t1, which makes git refuse to delete the
  // branch even after the first tree is gone.
  git_ok(fixture.repo, {"worktree", "add", "-q", "-f", other.string(), "t1"});
  const auto left = undo_add(fixture.repo, tree, OwnedBranch::just_created("t1"));
  // The tree itself was removed, so the branch is the single leftover, with git's refusal as its
  // detail.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].kind, Leftover::Kind::in_git);
  EXPECT_TRUE(left[0].text.starts_with("branch 't1' in " + fixture.repo.string() +
                                       " (git error: deleting the branch 't1': "))
      << left[0].text;
}

TEST_F(WorktreeTest, RemovalRuleRefusesFoldersGitDoesNotOwn) {
  struct Case {
    std::string_view name;
    std::filesystem::path folder;
    std::string reason;
  };
  // From the first folder git answers but lists only the repository's main worktree; from the
  // second it finds no repository. The two outcomes give different reasons, and both must leave
  // the folder alone.
  const Case cases[] = {
      {"inside the repository, not listed", fixture.repo / "stray",
       "git no lo registra como worktree suyo y su ruta no es la de un hueco de worktrees"},
      {"outside any repository", fixture.dir.path() / "stray",
       "no se pudo preguntar a git de quién es y su ruta no es la de un hueco de worktrees"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.folder / "precious.txt", "keep");
    const auto left = retire_tree(fixture.repo, c.folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, Leftover::Kind::on_disk);
    EXPECT_EQ(left[0].text, c.folder.string() + " (no se retira porque " + c.reason + " (D-2))");
    EXPECT_EQ(read_file(c.folder / "precious.txt"), "keep");
  }
}

// This folder was never added through git, so only its slot path certifies it. Its parent, which
// holds the other slots, must survive.
TEST_F(WorktreeTest, AHalfMadeSlotIsRemoved) {
  const auto half = slots / "half";
  write_file(half / "x", "x");
  EXPECT_TRUE(retire_tree(fixture.repo, half).empty());
  EXPECT_FALSE(std::filesystem::exists(half));
  EXPECT_TRUE(std::filesystem::exists(slots));
}

TEST_F(WorktreeTest, ASlotPathClimbingBackNeverRemovesTheSlotsFolder) {
  const auto tree = slots / "t1";
  ASSERT_TRUE(add_from(fixture.repo, tree, "t1", std::nullopt));
  write_file(slots / "sibling" / "keep.txt", "keep");
  // All three spellings lead back to the slots folder. A returned text means refusal; an empty
  // result would mean the folder and every sibling tree had been deleted.
  for (const std::string suffix : {"/..", "/../", "/../t1/.."}) {
    SCOPED_TRACE(suffix);
    const std::filesystem::path sneaky = tree.string() + suffix;
    EXPECT_TRUE(remove_tree(fixture.repo, sneaky).has_value());
  }
  EXPECT_TRUE(std::filesystem::exists(tree));
  EXPECT_EQ(read_file(slots / "sibling" / "keep.txt"), "keep");
}

TEST_F(WorktreeTest, ALinkInASlotIsRemovedAsALink) {
  const auto target = fixture.dir.path() / "elsewhere";
  write_file(target / "keep.txt", "keep");
  std::filesystem::create_directories(slots);
  std::filesystem::create_directory_symlink(target, slots / "link");
  EXPECT_TRUE(retire_tree(fixture.repo, slots / "link").empty());
  // Looks at the link itself; a plain exists would follow it and report on the target.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(slots / "link")));
  EXPECT_EQ(read_file(target / "keep.txt"), "keep");
}

// With the folder already gone there is nothing to delete, and the owner falls back to the given
// repository. Pruning there is what clears git's record.
TEST_F(WorktreeTest, TreeDeletedByHandIsPruned) {
  const auto tree = fixture.dir.path() / "outside-slot";
  git_ok(fixture.repo, {"worktree", "add", "-q", tree.string(), "-b", "t1"});
  std::filesystem::remove_all(tree);
  EXPECT_TRUE(retire_tree(fixture.repo, tree).empty());
  EXPECT_EQ(is_registered(fixture.repo, tree), false);
}

// The path is no slot, so certification can only come from the listing, which also supplies the
// owner.
TEST_F(WorktreeTest, LinkedWorktreeOutsideASlotIsCertifiedByGit) {
  const auto tree = fixture.dir.path() / "outside-slot";
  git_ok(fixture.repo, {"worktree", "add", "-q", tree.string(), "-b", "t1"});
  const Certificate certificate = certified_worktree(fixture.repo, tree);
  EXPECT_TRUE(certificate.certified);
  EXPECT_EQ(certificate.owner, fixture.repo);
  // A repository's main worktree is never certified by git's listing.
  EXPECT_FALSE(certified_worktree(fixture.repo, fixture.repo).certified);
}

TEST_F(WorktreeTest, MergeStates) {
  git_ok(fixture.repo, {"branch", "merged"});
  // The branch points at the same commit as main, and git counts a commit as its own ancestor.
  // Local main is tried before origin/main, so it is the one named.
  EXPECT_EQ(std::get<Merged>(merge_state(fixture.repo, "merged", {})).into, "main");

  git_ok(fixture.repo, {"switch", "-q", "-c", "ahead"});
  fixture.commit_file("x", "1");
  fixture.commit_file("y", "2");
  git_ok(fixture.repo, {"switch", "-q", "main"});
  const auto unmerged = std::get<Unmerged>(merge_state(fixture.repo, "ahead", {}));
  // Neither base has the two new commits, so both are listed in the order tried, and each is 2
  // behind.
  EXPECT_EQ(unmerged.into, (std::vector<std::string>{"main", "origin/main"}));
  EXPECT_EQ(unmerged.ahead, 2u);

  EXPECT_TRUE(std::holds_alternative<Gone>(merge_state(fixture.repo, "missing", {})));
  // A folder that is no repository is reported before the branch is looked up, so the result is
  // unknown rather than gone.
  const auto gone_repo = std::get<Unknown>(merge_state(fixture.dir.path() / "nope", "x", {}));
  EXPECT_EQ(gone_repo.reason,
            (fixture.dir.path() / "nope").string() + " ya no responde como repositorio de git");
}

// The only branch is trunk, which is neither a usual name nor passed as a preferred base, so no
// candidate resolves and the comparison is never reached.
TEST(MergeState, NoIntegrationBranch) {
  testing::TempDir dir;
  git_ok(dir.path(), {"init", "-q", "-b", "trunk"});
  git_ok(dir.path(), {"commit", "-q", "--allow-empty", "-m", "x"});
  const auto state = std::get<Unknown>(merge_state(dir.path(), "trunk", {}));
  EXPECT_EQ(state.reason, "no integration branch found in " + dir.path().string() +
                              " (looked for main, master, develop)");
}

TEST_F(WorktreeTest, DirtyPathsGiveBothSidesOfARename) {
  // Staging the rename makes git report one entry with two paths. The space in the new name also
  // checks that paths arrive unquoted.
  git_ok(fixture.repo, {"mv", "a.txt", "b c.txt"});
  const auto paths = dirty_paths(fixture.repo);
  ASSERT_TRUE(paths);
  EXPECT_EQ(*paths, (std::vector<std::filesystem::path>{fixture.repo / "a.txt",
                                                        fixture.repo / "b c.txt"}));
  // The file sits in a new folder, which git may shorten to the folder alone; changed_entries asks
  // for every untracked file and so must name it.
  write_file(fixture.repo / "new" / "n.txt", "n");
  const auto entries = changed_entries(fixture.repo);
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (std::vector<std::string>{"a.txt", "b c.txt", "new/n.txt"}));
}

}  // namespace
}  // namespace mq::git::worktree
