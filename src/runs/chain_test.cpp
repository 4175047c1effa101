/*
 * Checks how a chain names its worktree, decides between resuming and starting anew, publishes its
 * branch, retires its worktree and picks context files, and how roles are looked up. The path and
 * role tests work on plain values, while the others build temporary folders and mostly real git
 * repositories with a local origin. Within a repository test the steps build on each other: a
 * branch, record or commit made for one expectation is still there for the next, so reordering
 * them changes what is tested. Tests of retirement that inspect the preserved records put a
 * temporary application home in place first.
 */
#include "runs/chain.h"

#include <gtest/gtest.h>

namespace mq::runs::chain {
namespace {

TEST(ChainWorktree, SitsBesideTheThreadsWorktreesWithSlashesFlattened) {
  // The chain's folder is a sibling of the thread's own worktree `t1`, and the slash in the branch
  // becomes a dash.
  EXPECT_EQ(worktree_for("/w/.worktrees/app/t1", "/src/app", "feature/login").value(),
            std::filesystem::path("/w/.worktrees/app/feature-login"));
  // Trailing slashes on either path change nothing, and all slashes of a branch are replaced, not
  // just the first.
  EXPECT_EQ(worktree_for("/w/.worktrees/app/t1/", "/src/app/", "a/b/c").value(),
            std::filesystem::path("/w/.worktrees/app/a-b-c"));
  EXPECT_EQ(worktree_for("/a/b", "/src/app", "x").error(), CoreError::git_error("/a/b is not inside a workspace of worktrees"));
  // The root folder has no last component to take a name from, which is an error of its own.
  EXPECT_EQ(worktree_for("/w/.worktrees/app/t1", "/", "x").error(), CoreError::git_error("/ has no directory name"));
  // Flattening is for the folder alone; the branch keeps the slash of the identifier.
  EXPECT_EQ(branch_for_identifier("feature/login"), "feature/login");
}

TEST(MarkDoneWorktree, BesideTheThreadsOwnInTheWorkspace) {
  // Here the governance repository itself lies under `.worktrees`, and the result still lands next
  // to `t1`. Both slashes of `gov/done-a/b` are flattened.
  EXPECT_EQ(runs::chain::worktree_for("/p/.worktrees/gov/t1", "/p/.worktrees/gov", "gov/done-a/b").value(),
            std::filesystem::path("/p/.worktrees/gov/gov-done-a-b"));
  EXPECT_EQ(runs::chain::worktree_for("/p/.worktrees/gov/t1/", "/src/gov/", "x").value(),
            std::filesystem::path("/p/.worktrees/gov/x"));
  EXPECT_EQ(runs::chain::worktree_for("/a/b", "/a", "x").error(),
            CoreError::git_error("/a/b is not inside a workspace of worktrees"));
  // The first path is not below a `.worktrees` folder either, yet the answer is about the missing
  // directory name.
  EXPECT_EQ(runs::chain::worktree_for("/a/b/c", "/", "x").error(), CoreError::git_error("/ has no directory name"));
}

}  // namespace
}  // namespace mq::runs::chain

#include "git/test_home.h"
#include "git/test_repo.h"
#include "runs/testing/vzk_standin.h"

#include <algorithm>
#include <functional>
#include <sys/stat.h>

namespace mq::runs::chain {
namespace {

using git::testing::git_ok;
using git::testing::RepoWithOrigin;
using git::testing::write_file;

// A repository with an origin, built anew for each test because googletest constructs a fresh
// fixture object every time. Changes to branches, remotes or configuration therefore do not reach
// other tests.
struct ChainRepo : ::testing::Test {
  RepoWithOrigin fixture;
  // Names the path without creating anything. The folder stays `c1` even in tests whose branch has
  // another name.
  std::filesystem::path tree() const { return fixture.dir.path() / ".worktrees" / "repo" / "c1"; }
  // With `-b` git creates the branch along with the worktree and refuses if it exists, so a second
  // call with the same name needs both removed first.
  void add_tree(const std::string& branch) { git_ok(fixture.repo, {"worktree", "add", tree().string(), "-b", branch}); }
  bool branch_there(const std::string& branch) const {
    // An answer other than a plain true counts as not there.
    return git::worktree::branch_exists(fixture.repo, branch) == true;
  }
};

TEST_F(ChainRepo, ResumptionTable) {
  // Neither worktree nor branch exists yet.
  EXPECT_EQ(resumption(fixture.repo, tree(), "c1", std::nullopt).value(), Resumption::fresh);
  add_tree("c1");
  // The worktree exists but holds no run, so there is nothing to continue from.
  EXPECT_EQ(resumption(fixture.repo, tree(), "c1", std::nullopt).value(), Resumption::restart);
  // A `state.json` inside a run's folder is what turns a restart into a resume.
  write_file(tree() / ".vzk" / "runs" / "r" / "state.json", "{}");
  EXPECT_EQ(resumption(fixture.repo, tree(), "c1", std::nullopt).value(), Resumption::resume);
  // The worktree is there, but the branch asked for does not exist.
  EXPECT_EQ(resumption(fixture.repo, tree(), "gone", std::nullopt).error(),
            CoreError::chain_tree_without_branch(tree().string(), "gone"));
  const auto stray = fixture.dir.path() / "stray";
  std::filesystem::create_directories(stray);
  // The folder exists without being a worktree of the repository, so it is refused although branch
  // `c1` is real.
  EXPECT_EQ(resumption(fixture.repo, stray, "c1", std::nullopt).error().kind(), "chainWorktreeUnavailable");
  // A branch without its worktree.
  git_ok(fixture.repo, {"branch", "done-branch"});
  const auto nowhere = fixture.dir.path() / "nowhere";
  EXPECT_EQ(resumption(fixture.repo, nowhere, "done-branch", std::nullopt).error(),
            CoreError::chain_branch_without_tree("done-branch"));
  // `done-branch` points at the same commit as main, so there is nothing to merge and naming a
  // target branch does not change the answer.
  EXPECT_EQ(resumption(fixture.repo, nowhere, "done-branch", Mode{.worktree = "/w", .branch = "main"}).error(),
            CoreError::chain_branch_without_tree("done-branch"));
  // `ahead` gets a commit that main lacks. That one commit separates this case from `done-branch`
  // and makes the answer a pending merge.
  git_ok(fixture.repo, {"checkout", "-q", "-b", "ahead"});
  fixture.commit_file("b.txt", "b");
  git_ok(fixture.repo, {"checkout", "-q", "main"});
  EXPECT_EQ(resumption(fixture.repo, nowhere, "ahead", Mode{.worktree = "/w", .branch = "main"}).error(),
            CoreError::chain_branch_awaits_merge("ahead", "main"));
}

TEST_F(ChainRepo, JudgementTurnsADecidedRecordIntoANewRun) {
  add_tree("c1");
  const auto exe = testing::vzk_wrapper(fixture.dir.path(), "MQ_VZK_MODE=");
  // Without a record the resumption passes through unchanged.
  EXPECT_EQ(judged(Resumption::restart, tree(), exe), Judgement{.resumption = Resumption::restart});
  const auto record = tree() / ".vzk" / "runs" / "r";
  write_file(record / "state.json", "{}");
  write_file(record / "record.json", R"({"launch": {"profile": {"id": "fast"}}})");
  // A record without an outcome is still undecided, so the run is resumed and its profile
  // reported. The parentheses keep the commas inside the braces from splitting the macro's
  // arguments.
  EXPECT_EQ(judged(Resumption::resume, tree(), exe),
            (Judgement{.resumption = Resumption::resume, .recorded_profile = "fast"}));
  write_file(record / "record.json", R"({"outcome": "APPROVED"})");
  // An outcome ends the old run: the next one is new and carries the outcome along, which
  // `refuse_an_unacknowledged_approval` reads. The rewritten record names no profile, so none is
  // reported.
  EXPECT_EQ(judged(Resumption::resume, tree(), exe),
            (Judgement{.previous = PreviousRun{.outcome = "APPROVED"}, .resumption = Resumption::new_run}));
}

TEST_F(ChainRepo, StartPublishesWithoutAModeAndRetireFollowsTheRecordAndTheMerge) {
  auto chain = Chain::start(fixture.repo, tree(), "feature/one", fixture.repo, std::nullopt);
  ASSERT_TRUE(chain) << chain.error().to_string();
  // Either sign of publication will do: the probe sees the remote branch, or the origin itself
  // lists it.
  EXPECT_TRUE(git::worktree::remote_branch_exists(fixture.repo, "feature/one") == true ||
              !git_ok(fixture.origin, {"branch", "--list", "feature/one"}).empty());
  // A record keeps the worktree; it is copied to the application home either way.
  write_file(tree() / ".vzk" / "runs" / "r" / "state.json", "{}");
  // An empty result means no leftovers, not that the worktree is gone: it is kept on purpose here,
  // as the next line shows.
  EXPECT_TRUE(Chain::retire(*chain).empty());
  EXPECT_TRUE(std::filesystem::exists(tree()));
  // With the record gone, the worktree no longer has to stay for it and the next retirement can
  // remove it.
  std::filesystem::remove_all(tree() / ".vzk");
  // Not merged anywhere: only the worktree goes.
  write_file(tree() / "new.txt", "x");
  git_ok(tree(), {"add", "new.txt"});
  // The commit leaves the worktree without pending changes and puts the branch one commit ahead of
  // main, so the branch has work that would be lost with it.
  git_ok(tree(), {"commit", "-qm", "work"});
  EXPECT_TRUE(Chain::retire(*chain).empty());
  EXPECT_FALSE(std::filesystem::exists(tree()));
  EXPECT_TRUE(branch_there("feature/one"));
  // Merged into the development's branch: worktree and branch go.
  const Mode mode{.worktree = fixture.repo, .branch = "main"};
  // The path can be used again because the retirement above removed the first worktree. `two` gets
  // no commit of its own, so main already contains it.
  auto merged = Chain::start(fixture.repo, tree(), "two", fixture.repo, mode);
  ASSERT_TRUE(merged) << merged.error().to_string();
  // With a mode the branch stays local; compare `feature/one`, which was started without one and
  // was pushed.
  EXPECT_TRUE(git_ok(fixture.origin, {"branch", "--list", "two"}).empty());
  EXPECT_TRUE(Chain::retire(*merged).empty());
  EXPECT_FALSE(std::filesystem::exists(tree()));
  EXPECT_FALSE(branch_there("two"));
}

TEST_F(ChainRepo, RetireKeepsEachRecordApartAndFollowsNoLink) {
  git::testing::TempHome home;
  git::testing::TempDir outside;
  // This folder stands for data outside the run, which the link made below points at.
  write_file(outside.path() / "secret", "not the run's");
  add_tree("c1");
  const Chain chain{.repo = fixture.repo, .worktree = tree(), .branch = "c1", .governance = fixture.repo, .mode = std::nullopt};
  // The shelf is the branch's folder in the application home, with one entry for each preserved
  // record.
  const auto shelf = home.path() / "ui-state" / "runs" / "c1";
  // Within one second: each retirement still keeps a record of its own.
  for (const std::string run : {"first", "second"}) {
    // The run's name is written as the file's content, so the copies can be told apart later. The
    // record also keeps the worktree in place, which lets the second pass write to it again.
    write_file(tree() / ".vzk" / "runs" / "r" / "state.json", run);
    (void)Chain::retire(chain);
  }
  std::filesystem::remove_all(tree() / ".vzk");
  // The record folder itself is now a link to the outside folder. Following it would put a third
  // entry on the shelf.
  std::filesystem::create_directory_symlink(outside.path(), tree() / ".vzk");
  (void)Chain::retire(chain);

  std::vector<std::string> kept;
  for (const auto& record : std::filesystem::directory_iterator(shelf)) {
    kept.push_back(git::testing::read_file(record.path() / "runs" / "r" / "state.json"));
  }
  // Directory iteration has no fixed order, so the contents are sorted before they are compared.
  std::sort(kept.begin(), kept.end());
  // Exactly two entries prove both points: the second copy did not replace the first, and the link
  // added none.
  EXPECT_EQ(kept, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ChainRepo, ARetirementWhoseCopyFailsKeepsTheWorktreeAndItsRecordAndSaysWhy) {
  struct Case {
    std::string_view name;
    std::function<void(const std::filesystem::path& home)> break_home;
  };
  // Both cases put a regular file where a folder is needed, once at the top of the application
  // home and once at the branch's own shelf, so the copy fails at different depths.
  const std::vector<Case> cases{
      {"the application home is a file",
       [](const std::filesystem::path& home) { write_file(home / "ui-state", "not a folder"); }},
      {"the branch's shelf is a file",
       [](const std::filesystem::path& home) { write_file(home / "ui-state" / "runs" / "c1", "not a folder"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    git::testing::TempHome home;
    add_tree("c1");
    // No state.json: nothing reads this as a run to resume, so only the failed copy keeps it.
    write_file(tree() / ".vzk" / "notes.txt", "the only copy");
    // The home is broken before the retirement runs, so the copy has no chance to succeed.
    c.break_home(home.path());
    const Chain chain{.repo = fixture.repo, .worktree = tree(), .branch = "c1", .governance = fixture.repo, .mode = std::nullopt};

    ::testing::internal::CaptureStderr();
    const auto leftovers = Chain::retire(chain);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    // A worktree kept for its record is not reported as a leftover. The caller learns of it from
    // the log lines checked below.
    EXPECT_TRUE(leftovers.empty());
    EXPECT_EQ(git::testing::read_file(tree() / ".vzk" / "notes.txt"), "the only copy");
    EXPECT_TRUE(branch_there("c1"));
    EXPECT_NE(logged.find("[chain] the run's record was not fully preserved at "), std::string::npos) << logged;
    EXPECT_NE(logged.find("[chain] the worktree at " + tree().string() + " stays with its run's record"),
              std::string::npos)
        << logged;

    // The next case adds the same worktree and branch again. The worktree goes first, because git
    // does not delete a branch that is checked out in one; `--force` is needed for the uncommitted
    // note.
    git_ok(fixture.repo, {"worktree", "remove", "--force", tree().string()});
    git_ok(fixture.repo, {"branch", "-D", "c1"});
  }
}

TEST_F(ChainRepo, ANameInTheRecordCannotForgeALogLine) {
  git::testing::TempHome home;
  add_tree("c1");
  write_file(tree() / ".vzk" / "runs" / "r" / "state.json", "{}");
  // The name holds a real newline followed by text shaped like a log line, and an escape sequence
  // for terminals. Printed raw, it would show as a line of its own.
  const std::string forged = "p\n[chain] the run's record was preserved at elsewhere\x1b[2K";
  // A named pipe makes the retirement mention the entry by name in the log, which is how the
  // forged text gets there.
  ASSERT_EQ(::mkfifo((tree() / ".vzk" / forged).c_str(), 0600), 0);
  const Chain chain{.repo = fixture.repo, .worktree = tree(), .branch = "c1", .governance = fixture.repo, .mode = std::nullopt};

  ::testing::internal::CaptureStderr();
  (void)Chain::retire(chain);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  std::size_t preserved = 0;
  // Occurrences are counted wherever they stand in a line, so the text inside the escaped name
  // counts too.
  for (std::size_t at = logged.find("the run's record was preserved at"); at != std::string::npos;
       at = logged.find("the run's record was preserved at", at + 1)) {
    ++preserved;
  }
  EXPECT_EQ(preserved, 2U) << logged;  // the line itself, and the name it carries, escaped
  EXPECT_NE(logged.find("/.vzk/p\\n[chain] the run's record was preserved at elsewhere\\u{1b}[2K (a named pipe)"),
            std::string::npos)
      << logged;
  // A real newline before the text would mean that the name had started a log line.
  EXPECT_EQ(logged.find("\n[chain] the run's record was preserved at elsewhere"), std::string::npos) << logged;
  EXPECT_EQ(logged.find('\x1b'), std::string::npos);
}

TEST_F(ChainRepo, StartThatCannotPublishTakesTheWorktreeBack) {
  // The origin now points at a path that does not exist, so the push fails after the worktree was
  // made.
  git_ok(fixture.repo, {"remote", "set-url", "origin", (fixture.dir.path() / "missing.git").string()});
  auto chain = Chain::start(fixture.repo, tree(), "c1", fixture.repo, std::nullopt);
  ASSERT_FALSE(chain);
  EXPECT_EQ(chain.error().kind(), "vzkBranchUnpublished");
  // The failed start undoes both of its steps: the folder and the branch are gone.
  EXPECT_FALSE(std::filesystem::exists(tree()));
  EXPECT_FALSE(branch_there("c1"));
}

TEST_F(ChainRepo, EnsureBranchPublished) {
  // The fixture starts on main, which is refused as an integration branch.
  EXPECT_EQ(ensure_branch_published(fixture.repo).error(), CoreError::vzk_branch_integration("main"));
  // Without a current branch there is no name to publish.
  git_ok(fixture.repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(ensure_branch_published(fixture.repo).error(), CoreError::vzk_branch_detached(fixture.repo.string()));
  git_ok(fixture.repo, {"checkout", "-q", "-b", "topic"});
  // `topic` is new and unknown to the origin, so this call pushes it.
  ASSERT_TRUE(ensure_branch_published(fixture.repo));
  EXPECT_FALSE(git_ok(fixture.origin, {"branch", "--list", "topic"}).empty());
  // Published already: nothing is pushed even when origin is unreachable.
  git_ok(fixture.repo, {"remote", "set-url", "origin", (fixture.dir.path() / "missing.git").string()});
  EXPECT_TRUE(ensure_branch_published(fixture.repo));
}

// A remote named for the branch is not the branch on that remote: a run starts only on a branch
// that the target git pushes it to holds, and publishing it is judged by that target too.
TEST(PublishIfUnpublished, AsksThePushTargetItself) {
  // One git configuration and its expected end: the remote that receives `c1`, or a part of the
  // error message when the run does not start.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> config;
    std::string lands_in;  // empty: the run does not start
    std::string says;
  };
  const Case cases[] = {
      {"a remote without a merge key", {{"branch.c1.remote", "fork"}}, "", "has no upstream branch"},
      {"a remote without a merge key, pushing the current branch",
       {{"branch.c1.remote", "fork"}, {"push.default", "current"}}, "fork.git", ""},
      {"an upstream of another name", {{"branch.c1.remote", "origin"}, {"branch.c1.merge", "refs/heads/main"}}, "",
       "The upstream branch of your current branch does not match"},
      {"an upstream of another name, pushing the current branch",
       {{"branch.c1.remote", "origin"}, {"branch.c1.merge", "refs/heads/main"}, {"push.default", "current"}},
       "origin.git", ""},
      {"a default push remote, pushing matching branches", {{"remote.pushDefault", "fork"}, {"push.default", "matching"}},
       "", "push.default=matching pushes only the branches 'fork' already has"},
      {"a default push remote", {{"remote.pushDefault", "fork"}}, "fork.git", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new repository for each case keeps the configuration of one from deciding the next.
    RepoWithOrigin fixture;
    const auto fork = fixture.dir.path() / "fork.git";
    git_ok(fixture.dir.path(), {"init", "-q", "--bare", fork.string()});
    git_ok(fixture.repo, {"remote", "add", "fork", fork.string()});
    // The fork has the trunk, as a fork does, so a matching push has something to match.
    git_ok(fixture.repo, {"push", "-q", "fork", "main"});
    git_ok(fixture.repo, {"switch", "-q", "-c", "c1"});
    // The settings are applied once `c1` exists, and before the call that has to obey them.
    for (const auto& [key, value] : c.config) git_ok(fixture.repo, {"config", key, value});
    // Kept to check that the pushed branch is this very commit and not merely one of the same
    // name.
    const std::string head = git_ok(fixture.repo, {"rev-parse", "HEAD"});
    const auto published = publish_if_unpublished(fixture.repo, "c1");
    if (c.lands_in.empty()) {
      ASSERT_FALSE(published);
      EXPECT_EQ(published.error().kind(), "vzkBranchUnpublished");
      EXPECT_NE(published.error().to_string().find(c.says), std::string::npos) << published.error().to_string();
    } else {
      EXPECT_TRUE(published) << published.error().to_string();
    }
    // Both remotes are looked at in each case, so a push to the wrong one is caught. With an empty
    // `lands_in` neither name matches, and both must be without `c1`.
    for (const std::string remote : {"origin.git", "fork.git"}) {
      const std::string held = git_ok(fixture.dir.path() / remote, {"branch", "--list", "c1"});
      if (remote == c.lands_in) {
        EXPECT_EQ(git_ok(fixture.dir.path() / remote, {"rev-parse", "c1"}), head);
      } else {
        EXPECT_EQ(held, "") << "c1 reached " << remote;
      }
    }
  }
}

TEST_F(ChainRepo, ContextCeilings) {
  const auto& root = fixture.repo;
  git_ok(root, {"checkout", "-q", "-b", "topic"});
  // One byte above the size that `edge.txt` has, and that byte is enough to keep this file out of
  // the context.
  write_file(root / "big.txt", std::string(65537, 'b'));
  write_file(root / "edge.txt", std::string(65536, 'e'));
  git_ok(root, {"add", "."});
  git_ok(root, {"commit", "-qm", "branch work"});
  // The size stays at 65,536 while the content differs, so the file counts as committed on the
  // branch and as changed in the worktree. It must still be listed a single time.
  write_file(root / "edge.txt", std::string(65536, 'E'));  // changed on the branch and uncommitted: once
  std::vector<std::filesystem::path> expected{root / "edge.txt"};
  auto got = context(root);
  EXPECT_EQ(got, expected);

  // 65,536 + 60,000 × 3 = 245,536 fits; the fourth 60,000 would not; 16,000 still does.
  for (int i = 0; i < 4; ++i) write_file(root / ("u" + std::to_string(i) + ".txt"), std::string(60000, 'u'));
  write_file(root / "v.txt", std::string(16000, 'v'));
  got = context(root);
  // The file changed on the branch comes before the untracked ones, which follow by name. `u3.txt`
  // is left out without ending the search: 245,536 + 16,000 = 261,536 is still admitted.
  expected = {root / "edge.txt", root / "u0.txt", root / "u1.txt", root / "u2.txt", root / "v.txt"};
  EXPECT_EQ(got, expected);
}

TEST(ChainContext, AdmitCaps) {
  git::testing::TempDir dir;
  std::vector<std::filesystem::path> list;
  std::uint64_t total = 0;
  for (int i = 0; i < 5; ++i) {
    write_file(dir.path() / std::to_string(i), std::string(60000, 'x'));
    // An admitted file is appended to the list and its size added to the total. Four files make
    // 240,000; the fifth would make 300,000 and leaves both unchanged.
    admit(dir.path() / std::to_string(i), list, total);
  }
  write_file(dir.path() / "small", std::string(20000, 'x'));
  admit(dir.path() / "small", list, total);
  admit(dir.path() / "absent", list, total);
  // A missing path and a folder are passed over without an error and without adding to the total.
  admit(dir.path(), list, total);
  // Four large files and the small one: 240,000 + 20,000 = 260,000, so a refused file does not
  // block a smaller one after it.
  EXPECT_EQ(list.size(), 5U);
  EXPECT_EQ(list.back(), dir.path() / "small");
  EXPECT_EQ(total, 260000U);
}

TEST(ChainCopy, LinksStayLinks) {
  git::testing::TempDir dir;
  write_file(dir.path() / "from" / "sub" / "f", "x");
  // The link points from `sub` back to `from`, so a copy that followed it would walk into its own
  // source again.
  std::filesystem::create_directory_symlink("..", dir.path() / "from" / "sub" / "up");
  ASSERT_TRUE(copy_tree(dir.path() / "from", dir.path() / "to"));
  EXPECT_EQ(git::testing::read_file(dir.path() / "to" / "sub" / "f"), "x");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "to" / "sub" / "up"));
}

TEST_F(ChainRepo, GovernanceBehind) {
  // The clone and its upstream agree, which gives no value and not a count of zero.
  EXPECT_EQ(governance_behind(fixture.repo), std::nullopt);
  const auto other = fixture.dir.path() / "other";
  git_ok(fixture.dir.path(), {"clone", "-q", fixture.origin.string(), other.string()});
  // A second clone puts one empty commit on main and pushes it, so the fixture's repository falls
  // behind by exactly one.
  git_ok(other, {"-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "--allow-empty", "-m", "ahead"});
  git_ok(other, {"push", "-q", "origin", "HEAD:main"});
  // The fetch moves the local `origin/main` but not the local main, and that difference is what is
  // counted.
  git_ok(fixture.repo, {"fetch", "-q"});
  EXPECT_EQ(governance_behind(fixture.repo), (GovernanceBehind{.upstream = "origin/main", .commits = 1}));
  git::testing::TempDir plain;
  // A folder that is no repository gives no value either, not an error.
  EXPECT_EQ(governance_behind(plain.path()), std::nullopt);
}

}  // namespace
}  // namespace mq::runs::chain

#include "runs/chain_roles.h"

namespace mq::runs::chain {
namespace {

governance::launch::RoleSet set_of(std::vector<governance::launch::RoleSpec> roles) {
  return governance::launch::RoleSet{.id = "s", .name = "S", .summary = "", .roles = std::move(roles)};
}

governance::launch::RoleSpec role_of(std::string role, std::string display, std::vector<std::string> writes) {
  return governance::launch::RoleSpec{.role = std::move(role), .display = std::move(display), .writes = std::move(writes)};
}

developments::model::Development with_threads(std::vector<std::pair<std::string, std::string>> threads) {
  developments::model::Development development{.id = "d", .name = "D"};
  // The list is made present even when no threads are given, so `with_threads({})` means an empty
  // list and not an absent one.
  development.threads.emplace();
  for (auto& [id, role] : threads) development.threads->push_back({.id = id, .role = role});
  return development;
}

TEST(ChainRoles, Lookups) {
  // Each set has one role that writes governance and one that writes the governed repository,
  // under different names, so the result shows which set was used.
  const RoleSets sets{
      set_of({role_of("spec", "Specifier", {"governance"}), role_of("dev", "Developer", {"governed", "tests"})}),
      set_of({role_of("coder", "Coder", {"governed"}), role_of("editor", "Editor", {"governance"})})};
  EXPECT_EQ(governance_thread(with_threads({{"t1", "dev"}, {"t2", "spec"}}), sets).value(), "t2");
  // `spec` and `editor` stand in different sets. Both write governance, and the sets do not
  // separate them.
  EXPECT_EQ(governance_thread(with_threads({{"t2", "spec"}, {"t3", "editor"}}), sets).error(),
            CoreError::governance_thread_ambiguous());
  EXPECT_EQ(governance_thread(with_threads({{"t1", "dev"}}), sets).error(), CoreError::governance_thread_missing());
  // The set that holds the threads' roles decides; without one, every set counts.
  EXPECT_EQ(governed_role(with_threads({{"t1", "spec"}}), sets).value(), "dev");
  // `editor` is in the second set alone, so `dev` of the first is not considered and `coder` is
  // the answer.
  EXPECT_EQ(governed_role(with_threads({{"t1", "editor"}}), sets).value(), "coder");
  // Without threads both sets are candidates, and `dev` and `coder` conflict.
  EXPECT_EQ(governed_role(with_threads({}), sets).error(), CoreError::development_role_ambiguous());
  // The same development with no sets at all ends as missing, because there is no candidate to
  // disagree.
  EXPECT_EQ(governed_role(with_threads({}), RoleSets{}).error(), CoreError::development_role_missing());
  // Two threads with one role are no error in this lookup; the earlier one is returned.
  EXPECT_EQ(thread_with_role(with_threads({{"t1", "spec"}, {"t2", "spec"}}), "spec"), "t1");
  EXPECT_EQ(thread_with_role(with_threads({}), "spec"), std::nullopt);
  EXPECT_EQ(display_of(sets, "coder"), "Coder");
  EXPECT_EQ(display_of(sets, "nobody"), "");
}

}  // namespace
}  // namespace mq::runs::chain
