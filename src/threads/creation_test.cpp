// Tests of thread creation over worktrees: placement, names and branches, rollback, copies and
// further roots, on real repositories.
#include "threads/creation.h"

#include <gtest/gtest.h>

#include "git/probes.h"
#include "threads/record_file.h"
#include "threads/test_fixture.h"

namespace mq::threads::registry {
namespace {

namespace stdfs = std::filesystem;
using git::testing::git_ok;
using testing::ThreadsFixture;

// The trailing slash in "/w/app/" must not change the folder name. "/" is refused even though a
// base is given, because the name is looked up before the base is used.
TEST(WorktreePath, PlacesUnderTheBaseOrTheRepositorysParent) {
  struct Case {
    std::string_view repo;
    std::optional<Path> base;
    std::string expected;  // or the error message
  };
  const Case cases[] = {
      {"/w/app", std::nullopt, "/w/.worktrees/app/s"},
      {"/w/app/", std::nullopt, "/w/.worktrees/app/s"},
      {"/w/app", Path("/p"), "/p/.worktrees/app/s"},
      {"/w/..", std::nullopt, "git error: /w/.. has no directory name"},
      {"/", Path("/p"), "git error: / has no directory name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repo);
    auto path = worktree_path(std::string(c.repo), "s", c.base);
    // One column serves both outcomes: the path when there is one, else the error's text.
    EXPECT_EQ(path ? path->string() : path.error().to_string(), c.expected);
  }
}

TEST(UsableBranch, RefusesWhatGitWouldNotTakeAsGiven) {
  const std::string refused = "la tarea declara una rama que git no aceptaría";
  // Exactly the limit. The case with one more 'b' is the first length refused.
  const std::string two_hundred(200, 'b');
  struct Case {
    std::string name;
    std::string given;
    bool usable;
  };
  // C2 85 is the UTF-8 form of U+0085 and is refused as a control character, while the two bytes
  // of 'ñ' decode to an ordinary letter and pass. The 'z' after each hex escape also ends it,
  // since a hex digit there would be taken into the escape. Only blanks means empty after
  // trimming.
  const Case cases[] = {
      {"trimmed", "  feature/x ", true},       {"200 bytes", two_hundred, true},
      {"201 bytes", two_hundred + "b", false}, {"leading dash", "-x", false},
      {"leading slash", "/x", false},          {"trailing dot", "x.", false},
      {"trailing slash", "x/", false},         {"two dots", "a..b", false},
      {"two slashes", "a//b", false},          {"at brace", "a@{b", false},
      {"space", "a b", false},                 {"tilde", "a~b", false},
      {"caret", "a^b", false},                 {"colon", "a:b", false},
      {"question mark", "a?b", false},         {"asterisk", "a*b", false},
      {"bracket", "a[b", false},               {"backslash", "a\\b", false},
      {"control", "a\x01z", false},            {"C1 control", "a\xC2\x85z", false},
      {"other non-ASCII", "rama-ñ", true},     {"only blanks", "   ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto branch = usable_branch(c.given);
    EXPECT_EQ(branch.has_value(), c.usable);
    if (!branch) {
      EXPECT_EQ(*branch.error().text("1"), refused);
    }
  }
}

class Creation : public ThreadsFixture {
 protected:
  // Each repository is mounted as governed, and without a base the worktrees go beside the
  // repositories. Tests that need a project folder pass it as the base.
  CreateRequest request(std::string name, std::vector<Path> repos, std::optional<Path> base = std::nullopt) {
    CreateRequest made{.name = std::move(name), .description = "d", .agent_profile_id = "p"};
    for (const auto& repo : repos) made.repos.push_back({repo.string(), model::Role::governed});
    made.base = std::move(base);
    return made;
  }
};

// Follows one thread from its name to the folder, the branch, the record file and the registry's
// list, which must all agree. The second half meets both reasons conflict can give, one after the
// other.
TEST_F(Creation, WithoutAProjectTheWorktreesGoBesideTheRepositories) {
  const Path app = repo("app");
  auto thread = m_registry.create(dir(), request("Fix Login", {app}));
  ASSERT_TRUE(thread) << thread.error().to_string();
  const Path tree = root() / ".worktrees" / "app" / "fix-login";
  ASSERT_EQ(thread->roots.size(), 1u);
  EXPECT_EQ(thread->roots[0].worktree, tree.string());
  EXPECT_EQ(thread->branch, "fix-login");
  EXPECT_EQ(git::worktree::current_branch(tree).value_or(""), "fix-login");
  EXPECT_EQ(thread_record(dir(), thread->id), *thread);
  EXPECT_EQ(m_registry.get(thread->id).value(), *thread);

  // Same name again: the branch is taken by the first thread.
  auto again = m_registry.create(dir(), request("fix login", {app}));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_string(),
            "'fix login' cannot be used: el hilo «Fix Login» ya está sobre la rama 'fix-login'. Pick another name.");
  // A folder in the way, with no thread on the branch.
  stdfs::create_directories(root() / ".worktrees" / "app" / "other");
  // No thread is on a branch 'other', so the branch check passes and the folder alone causes the
  // refusal.
  auto folder = m_registry.create(dir(), request("Other", {app}));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().to_string(), "'Other' cannot be used: la carpeta " +
                                            (root() / ".worktrees" / "app" / "other").string() +
                                            " ya existe. Pick another name.");
  // No repository is refused before anything else, even an empty name.
  EXPECT_EQ(m_registry.create(dir(), request("", {})).error().to_string(),
            "'' cannot be used as a thread name: a thread needs at least one repository to mount");
}

TEST_F(Creation, InAProjectTheProjectRepositoryStaysClean) {
  const Path project = repo("project");
  const Path app = repo("app");
  // The project is both the first repository and the base, so the worktrees lie inside a git
  // repository that would otherwise list them as untracked.
  auto thread = m_registry.create(dir(), request("Work", {project, app}, project));
  ASSERT_TRUE(thread) << thread.error().to_string();
  // Index 1 is app, since roots keep the order of the request.
  EXPECT_EQ(thread->roots[1].worktree, (project / ".worktrees" / "app" / "work").string());
  // Porcelain status prints nothing when there are neither changes nor untracked files, so this
  // also shows that the exclude took effect.
  EXPECT_EQ(git_ok(project, {"status", "--porcelain"}), "");
}

// The plain folder comes last, so it is refused when a and b already have their worktrees and
// branches, and rollback has real work to do.
TEST_F(Creation, AFailureInTheThirdRepositoryTakesTheFirstTwoBack) {
  const Path a = repo("a");
  const Path b = repo("b");
  const Path not_a_repo = root() / "plain";
  stdfs::create_directories(not_a_repo);
  auto thread = m_registry.create(dir(), request("Three", {a, b, not_a_repo}));
  ASSERT_FALSE(thread);
  // The text is the bare git error and not a rollbackIncomplete around it, which means rollback
  // reported nothing left behind.
  EXPECT_EQ(thread.error().to_string(), "git error: " + not_a_repo.string() + " is not a git repository");
  for (const Path& repo : {a, b}) {
    EXPECT_FALSE(stdfs::exists(root() / ".worktrees" / repo.filename() / "three"));
    EXPECT_EQ(git::worktree::branch_exists(repo, "three"), false);
  }
  EXPECT_TRUE(m_registry.list()->empty());
  // The record is written after the loop over the repositories, so a failure inside it leaves not
  // even the record folder.
  EXPECT_FALSE(stdfs::exists(dir()));
}

TEST_F(Creation, AFailedAddDeletesOnlyTheBranchItMade) {
  const Path app = repo("app");
  const Path in_the_way = root() / "busy";
  // The file matters: git accepts an existing folder for a worktree when it is empty, so only a
  // folder with content makes the add fail.
  git::testing::write_file(in_the_way / "keep.txt", "mine");
  auto added = add_tree(app, in_the_way, "fresh");
  ASSERT_FALSE(added);
  // Nothing is listed because the branch made by the attempt could be deleted again.
  EXPECT_TRUE(added.error().left.empty());
  EXPECT_EQ(git::worktree::branch_exists(app, "fresh"), false);
  EXPECT_EQ(git::testing::read_file(in_the_way / "keep.txt"), "mine");

  // This branch exists before the attempt, so add_tree must return the error without deleting it.
  git_ok(app, {"branch", "older"});
  ASSERT_FALSE(add_tree(app, in_the_way, "older"));
  EXPECT_EQ(git::worktree::branch_exists(app, "older"), true);
}

// The steps build on each other: the copy made here is what takes the first copy name, and the
// added root takes its folder and branch from the thread created first.
TEST_F(Creation, DuplicateCopyNameAndAddRoot) {
  const Path app = repo("app");
  const Path lib = repo("lib");
  auto login = m_registry.create(dir(), request("Login", {app}));
  ASSERT_TRUE(login);

  EXPECT_EQ(m_registry.copy_name(login->id).value(), "Login (copia)");
  auto copy = m_registry.duplicate(dir(), login->id, "Login (copia)");
  ASSERT_TRUE(copy) << copy.error().to_string();
  EXPECT_NE(copy->id, login->id);
  EXPECT_EQ(copy->branch, "login-copia");
  EXPECT_EQ(copy->roots[0].worktree, (root() / ".worktrees" / "app" / "login-copia").string());
  // The branch 'login-copia' and its folder are now taken, so the first candidate is passed over.
  EXPECT_EQ(m_registry.copy_name(login->id).value(), "Login (copia 2)");

  auto mounted = m_registry.add_root(dir(), login->id, lib.string(), model::Role::governance);
  ASSERT_TRUE(mounted) << mounted.error().to_string();
  ASSERT_EQ(mounted->roots.size(), 2u);
  // The base is root(), three levels above the first worktree, and 'login' is that worktree's
  // folder name.
  EXPECT_EQ(mounted->roots[1].worktree, (root() / ".worktrees" / "lib" / "login").string());
  EXPECT_EQ(git::worktree::current_branch(mounted->roots[1].worktree).value_or(""), "login");
  EXPECT_EQ(thread_record(dir(), login->id), *mounted);
  // The same repository with another spelling and another role. The path alone decides, so the
  // different role does not help.
  auto twice = m_registry.add_root(dir(), login->id, lib.string() + "/", model::Role::governed);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().kind(), "rootAlreadyMounted");
}

}  // namespace
}  // namespace mq::threads::registry
