// The launch of a development against real git: slots, branches and their start points, role
// threads, the record write as the commit point, and the rollback, newest first.
#include "developments/launch.h"

#include <gtest/gtest.h>

#include "developments/catalog.h"
#include "git/probes.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "projects/development_launch.h"
#include "projects/trunks.h"

namespace mq::developments::launch {
namespace {

namespace fs = std::filesystem;
using git::testing::git_ok;
using git::testing::write_file;
using governance::launch::LaunchInstructions;
using governance::launch::Pairs;

// A repository with one commit on main, cloned to a bare origin beside it, then one more local
// commit, so that main and origin/main differ.
void make_repo(const fs::path& repo) {
  git::testing::make_repo_with_bare_origin(repo);
  write_file(repo / "b.txt", "b");
  git_ok(repo, {"add", "-A"});
  git_ok(repo, {"commit", "-q", "-m", "local only"});
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class Launch : public ::testing::Test {
 public:
  void SetUp() override {
    m_base = m_home.path() / "proj";
    make_repo(m_base / "gov");
    make_repo(m_base / "app");
    m_plan.set_id = "single";
    m_plan.roots = {{"gov", "governance", (m_base / "gov").string(), true, true, "gov/login", "", false},
                    {"app", "governed", (m_base / "app").string(), true, true, "feat/login", "feat", true}};
    m_plan.threads = {{"dev", "Developer", {}}, {"ops", "", {}}};
    m_sets = {{"single", "", "", {{"dev", "", {}, {}, true, std::nullopt}, {"ops", "", {}, {}, false, std::nullopt}}}};
    m_development.id = "d1";
    m_development.name = "Login with passkeys for every user";
    m_development.created_at = "2026-01-01T00:00:00Z";
    m_request = LaunchRequest{.base = m_base,
                              .threads_dir = m_home.path() / "threads",
                              .developments_dir = m_home.path() / "developments",
                              .role_set_id = "single",
                              .requirement = "make login work",
                              .roles = {{"dev", "claude"}, {"ops", "codex"}},
                              .branches = {},
                              .planned_trunks = {{"app", {"main", projects::TrunkSource::default_}}},
                              .spec_level = "full"};
    ASSERT_TRUE(mq::catalog::write(m_request.developments_dir, "d1", m_development));
  }

  std::expected<Launched, CoreError> run() {
    return launch(m_registry, {m_development, m_plan, m_sets, m_request, m_instructions});
  }
  std::string branches(const std::string& repo) { return git_ok(m_base / repo, {"branch", "--list"}); }
  std::vector<std::string> thread_files() {
    std::vector<std::string> out;
    if (!fs::is_directory(m_request.threads_dir)) return out;
    for (const auto& entry : fs::directory_iterator(m_request.threads_dir)) out.push_back(entry.path().filename());
    return out;
  }
  void expect_nothing_left(const std::string& gov_branches, const std::string& app_branches) {
    EXPECT_EQ(branches("gov"), gov_branches);
    EXPECT_EQ(branches("app"), app_branches);
    EXPECT_TRUE(thread_files().empty());
    EXPECT_FALSE(fs::exists(m_base / ".worktrees" / "gov" / "gov-login"));
    EXPECT_FALSE(fs::exists(m_base / ".worktrees" / "app" / "feat-login"));
    EXPECT_EQ(catalog::read(m_request.developments_dir, "d1"), m_development);
    auto listed = m_registry.list();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
  }

  git::testing::TempHome m_home;
  fs::path m_base;
  threads::registry::ThreadRegistry m_registry;
  governance::launch::Plan m_plan;
  std::vector<governance::launch::RoleSet> m_sets;
  model::Development m_development;
  LaunchRequest m_request;
  Pairs m_asked_threads, m_asked_worktrees;
  InstructionsCall m_instructions = [this](const Pairs& threads, const Pairs& worktrees) {
    m_asked_threads = threads;
    m_asked_worktrees = worktrees;
    LaunchInstructions report;
    report.files.push_back({"dev", "/i/dev.md", "created", threads.front().second});
    report.problems.push_back({"roles.yaml", "aviso", "old"});
    return std::expected<LaunchInstructions, CoreError>(std::move(report));
  };
};

TEST_F(Launch, MountsEveryRootAndWritesTheRecordLast) {
  m_request.branches = {{"app", "feature/login"}, {"app", "ignored"}, {"gov", "ignored-too"}};
  auto launched = run();
  ASSERT_TRUE(launched) << launched.error().to_string();
  const auto gov_slot = m_base / ".worktrees" / "gov" / "gov-login";
  const auto app_slot = m_base / ".worktrees" / "app" / "feature-login";
  const auto& record = launched->development;
  ASSERT_TRUE(record.roots);
  EXPECT_EQ(*record.roots, (std::vector<model::DevelopmentRoot>{
                               {(m_base / "gov").string(), gov_slot.string(), threads::model::Role::governance, "gov/login"},
                               {(m_base / "app").string(), app_slot.string(), threads::model::Role::governed,
                                "feature/login"}}));
  EXPECT_EQ(record.set_id, "single");
  EXPECT_EQ(trimmed(git_ok(app_slot, {"rev-parse", "HEAD"})), trimmed(git_ok(m_base / "app", {"rev-parse", "origin/main"})));
  EXPECT_EQ(trimmed(git_ok(app_slot, {"branch", "--show-current"})), "feature/login");
  // The governance root has no trunk: its branch starts at the repository's HEAD.
  EXPECT_EQ(trimmed(git_ok(gov_slot, {"rev-parse", "HEAD"})), trimmed(git_ok(m_base / "gov", {"rev-parse", "main"})));

  ASSERT_EQ(launched->threads.size(), 2u);
  const auto& dev = launched->threads[0];
  EXPECT_EQ(dev.name, "Developer Login with passkeys for");
  EXPECT_EQ(launched->threads[1].name, "ops Login with passkeys for");
  EXPECT_EQ(dev.description, "make login work");
  EXPECT_EQ(dev.spec_level, "full");
  EXPECT_EQ(launched->threads[1].spec_level, std::nullopt);
  EXPECT_EQ(dev.development_id, "d1");
  EXPECT_TRUE(dev.roots.empty());
  EXPECT_EQ(m_asked_threads, (Pairs{{"dev", dev.id}, {"ops", launched->threads[1].id}}));
  EXPECT_EQ(m_asked_worktrees, (Pairs{{"gov", gov_slot.string()}, {"app", app_slot.string()}}));
  EXPECT_EQ(*record.threads, (std::vector<model::DevelopmentThread>{{dev.id, "dev", "/i/dev.md"},
                                                                    {launched->threads[1].id, "ops", std::nullopt}}));
  EXPECT_EQ(launched->problems.size(), 1u);
  EXPECT_EQ(catalog::read(m_request.developments_dir, "d1"), record);
  EXPECT_EQ(thread_files().size(), 2u);

  auto again = run();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), "developmentBranchTaken");  // the branches of the first launch
  m_development = record;
  EXPECT_EQ(run().error().kind(), "developmentAlreadyLaunched");
}

// An imported project's root is the governance repository's own checkout, so the slots sit
// inside it: its status stayed "?? .worktrees/", and an upgrade check of that repository read it
// as dirty. That holds whether the launch mounts the governance repository or only others.
TEST_F(Launch, TheCheckoutHoldingTheSlotsStaysClean) {
  const fs::path checkout = m_base / "gov";
  m_request.base = checkout;
  const auto governed_only = m_plan.roots[1];
  struct Case {
    std::string name;
    std::vector<governance::launch::PlannedRoot> roots;
  };
  const Case cases[] = {
      {"a governed repository only", {governed_only}},
      {"the governance repository too", m_plan.roots},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(++round);
    m_plan.roots = c.roots;
    for (auto& root : m_plan.roots) root.branch += n;
    auto launched = run();
    ASSERT_TRUE(launched) << launched.error().to_string();
    EXPECT_TRUE(fs::is_directory(checkout / ".worktrees" / "app" / ("feat-login" + n)));
    EXPECT_EQ(git_ok(checkout, {"status", "--porcelain", "--untracked-files=all"}), "");
  }
  EXPECT_TRUE(fs::is_directory(checkout / ".worktrees" / "gov" / "gov-login2"));
}

TEST_F(Launch, RefusalsCreateNothing) {
  git_ok(m_base / "app", {"branch", "taken"});
  git_ok(m_base / "app", {"push", "-q", "origin", "main:remote-only"});
  git_ok(m_base / "app", {"fetch", "-q", "origin"});
  const auto gov_before = branches("gov");
  const auto app_before = branches("app");
  struct Case {
    std::string name;
    std::function<void(Launch&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"no role", [](Launch& t) { t.m_request.roles.clear(); },
       "the development 'd1' cannot be launched: no role was chosen: a development mounts at least one"},
      {"unknown role", [](Launch& t) { t.m_request.roles.push_back({"qa", "x"}); },
       "the development 'd1' cannot be launched: the plan declares no role 'qa'"},
      {"no roots", [](Launch& t) { t.m_plan.roots.clear(); },
       "the development 'd1' cannot be launched: the plan for 'single' mounts no repository"},
      {"not on disk", [](Launch& t) { t.m_plan.roots[1].exists = false; },
       "the development 'd1' cannot be launched: the repository 'app' is not on this disk"},
      {"no branch proposed", [](Launch& t) {
         t.m_plan.roots[1].branch.clear();
         t.m_request.branches = {{"app", "sent"}};
       },
       "the development 'd1' cannot be launched: the engine proposes no branch for 'app': no lane of work matched"},
      {"invalid branch", [](Launch& t) { t.m_request.branches = {{"app", "bad..name"}}; },
       "'bad..name' is not a valid branch name, so nothing was created."},
      {"a branch the engine cannot read", [](Launch& t) { t.m_request.branches = {{"app", "a,b=c"}}; },
       "'a,b=c' is not a valid branch name, so nothing was created."},
      {"local branch", [](Launch& t) { t.m_request.branches = {{"app", "taken"}}; },
       "the branch 'taken' already exists in app (local), so nothing was created."},
      {"remote branch", [](Launch& t) { t.m_request.branches = {{"app", "remote-only"}}; },
       "the branch 'remote-only' already exists in app (origin/remote-only), so nothing was created."},
      {"no trunk", [](Launch& t) { t.m_request.planned_trunks.clear(); },
       "the development 'd1' cannot be launched: no trunk was resolved for 'app'"},
      {"trunk nowhere", [](Launch& t) { t.m_request.planned_trunks[0].trunk = {"develop", projects::TrunkSource::project}; },
       "the trunk 'develop' (project) is in neither origin/develop nor a local branch of app, so nothing was created."},
      {"slot taken by a dangling link", [](Launch& t) {
         fs::create_directories(t.m_base / ".worktrees" / "app");
         fs::create_symlink(t.m_base / "nowhere", t.m_base / ".worktrees" / "app" / "feat-login");
       },
       "the development 'd1' cannot be launched: the folder " + (m_base / ".worktrees" / "app" / "feat-login").string() +
           " is already there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = m_plan;
    const auto request = m_request;
    c.change(*this);
    auto refused = run();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), c.message);
    m_plan = plan;
    m_request = request;
    fs::remove_all(m_base / ".worktrees");
    expect_nothing_left(gov_before, app_before);
  }
}

TEST_F(Launch, FailuresAfterTheFirstCreationAreUndoneNewestFirst) {
  const auto gov_before = branches("gov");
  const auto app_before = branches("app");
  const auto saved = m_request;
  struct Case {
    std::string name;
    std::function<void(Launch&)> change;
    std::string kind;
  };
  const Case cases[] = {
      // git makes the branch before it refuses the folder; that branch goes too.
      {"the second worktree add fails",
       [](Launch& t) { write_file(t.m_base / ".worktrees" / "app", "a file where a folder goes"); }, "gitError"},
      {"a thread cannot be created", [](Launch& t) { write_file(t.m_request.threads_dir, "a file"); }, "ioError"},
      {"the record cannot be written",
       [](Launch& t) { t.m_request.developments_dir = t.m_home.path() / "developments" / "d1.json"; }, "ioError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(*this);
    auto failed = run();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), c.kind) << failed.error().to_string();
    m_request = saved;
    fs::remove_all(m_base / ".worktrees");
    fs::remove_all(m_request.threads_dir);
    expect_nothing_left(gov_before, app_before);
  }
}

TEST_F(Launch, FailedInstructionsKeepTheLaunch) {
  m_instructions = [](const Pairs&, const Pairs&) {
    return std::expected<LaunchInstructions, CoreError>(std::unexpected(CoreError::engine_failed("boom")));
  };
  auto launched = run();
  ASSERT_TRUE(launched);
  ASSERT_EQ(launched->problems.size(), 1u);
  const auto& problem = launched->problems[0];
  EXPECT_EQ(problem.file, "");
  EXPECT_EQ(problem.what, "instrucciones");
  EXPECT_EQ(problem.message,
            "no role received its start-up instructions: the quillaret engine failed: boom. The launch stands; the loop "
            "will not start on its own.");
  for (const auto& entry : *launched->development.threads) EXPECT_FALSE(entry.instructions);
  EXPECT_EQ(catalog::read(m_request.developments_dir, "d1"), launched->development);
}

TEST_F(Launch, AfterTheRecordWriteFailuresAreProblemsOfTheLaunch) {
  projects::ProjectRegistry registry;
  auto held = registry.lock_lifecycle();
  ASSERT_TRUE(held);
  projects::machine::MachineState ghost;  // no state file: adopting its threads fails
  ghost.id = "ghost";
  ghost.root = m_base.string();
  governance::launch::LaunchPlan report;
  report.plan = m_plan;
  report.sets = m_sets;
  report.problems = {{"f", "w", "m"}};
  write_file(m_home.path() / "ui-state" / "tasks", "a file where the task folder goes");
  const projects::LaunchArguments arguments{.project_id = "ghost",
                                            .development_id = "d1",
                                            .governance_root = (m_base / "gov").string(),
                                            .role_set_id = "single",
                                            .requirement = "r",
                                            .roles = {{"dev", "claude"}},
                                            .task = 5};
  auto launched = projects::development_launch_in(
      m_registry, {*held, ghost, m_development, report, m_request.planned_trunks, m_instructions}, arguments);
  ASSERT_TRUE(launched) << launched.error().to_string();
  std::vector<std::string> whats;
  for (const auto& problem : launched->problems) whats.push_back(problem.what);
  EXPECT_EQ(whats, (std::vector<std::string>{"w", "aviso", "proyecto", "tarea"}));
  EXPECT_TRUE(launched->problems[2].message.starts_with("the development is launched, but its threads could not join"))
      << launched->problems[2].message;
  EXPECT_TRUE(catalog::read(m_request.developments_dir, "d1")->roots);
}

TEST(LaunchRules, WorktreePath) {
  struct Case {
    std::string repository, branch;
    std::string path;  // empty: refused
  };
  const Case cases[] = {
      {"/work/app", "feature/login", "/work/.worktrees/app/feature-login"},
      {"/work/app/", "a/b/c", "/work/.worktrees/app/a-b-c"},
      {"/work/app/.", "x", "/work/.worktrees/app/x"},
      {"/", "x", ""},
      {"/work/app/..", "x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repository);
    auto path = worktree_path("/work", c.repository, c.branch);
    if (c.path.empty()) {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error().to_string(), "git error: " + c.repository + " has no directory name");
      continue;
    }
    ASSERT_TRUE(path);
    EXPECT_EQ(path->string(), c.path);
  }
}

TEST(LaunchRules, TrunkOfARepository) {
  governance::model::GovernanceModel model;
  model.repositories.resize(3);
  model.repositories[0].path = "/w/app";
  model.repositories[0].default_branch = "  ";
  model.repositories[1].path = "/w/app/";
  model.repositories[1].default_branch = "develop";
  model.repositories[2].path = "/w/link-to-lib";
  model.repositories[2].default_branch = "stable";
  projects::Project project;
  project.trunk = "release";
  projects::Project blank;
  blank.trunk = " \t";
  struct Case {
    std::string name;
    bool with_model;
    const projects::Project* project;
    std::string repository;
    projects::Trunk trunk;
  };
  const Case cases[] = {
      {"blank model entry passed over", true, &project, "/w/app", {"develop", projects::TrunkSource::model}},
      {"not in the model", true, &project, "/w/lib", {"release", projects::TrunkSource::project}},
      {"no model", false, &project, "/w/app", {"release", projects::TrunkSource::project}},
      {"blank project setting", false, &blank, "/w/app", {"main", projects::TrunkSource::default_}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto given = c.with_model ? std::optional(model) : std::nullopt;
    EXPECT_EQ(projects::repository_trunk(given, c.repository, *c.project), c.trunk);
  }
}

TEST(LaunchRules, WorktreePairs) {
  using governance::launch::PlannedRoot;
  const std::vector<PlannedRoot> planned = {{.repository = "app", .path = "c:/work/app"},
                                            {.repository = "gov", .path = "/work/gov"},
                                            {.repository = "again", .path = "/work/gov"}};
  const std::vector<model::DevelopmentRoot> roots = {{"/work/gov/", "/w/g1", threads::model::Role::governance, "b"},
                                                     {"C:\\Work\\App", "/w/a", threads::model::Role::governed, "b"},
                                                     {"/WORK/GOV", "/w/g2", threads::model::Role::governance, "b"},
                                                     {"/elsewhere", "/w/e", threads::model::Role::governed, "b"}};
  EXPECT_EQ(worktree_pairs(planned, roots), (Pairs{{"app", "/w/a"}, {"gov", "/w/g2"}}));
  EXPECT_TRUE(worktree_pairs({}, roots).empty());
}

}  // namespace
}  // namespace mq::developments::launch
