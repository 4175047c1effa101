/*
 * Tests the pieces a task chain is built from rather than a whole chain: the terminal text and
 * exit codes, the refusals of branch names, approvals and misplaced tasks, the frozen
 * specifications, the model's declarations and the parallel lookups. Most tests run a table of
 * cases through one function. Where the disk matters, a temporary folder or a git fixture stands
 * in for the real repositories, and model values are built in memory, so no engine or runner is
 * started.
 */
#include "runs/task_chains.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "git/test_repo.h"
#include "runs/chain_finish.h"
#include "runs/chain_start.h"

namespace mq::runs {
namespace {

namespace fs = std::filesystem;
using git::testing::TempDir;
using git::testing::write_file;

TEST(ChainText, CrlfEndsEveryLineForTheTerminal) {
  // Each line feed ends up with exactly one carriage return before it, and one more ending is
  // added at the close. So "a\r\nb" does not grow a second carriage return, while "a\n" comes out
  // with two endings.
  const std::pair<std::string, std::string> cases[] = {
      {"", "\r\n"},
      {"one", "one\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb", "a\r\nb\r\n"},
      // A text that already ends a line gets a second ending.
      {"a\n", "a\r\n\r\n"},
      {"a\r\n", "a\r\n\r\n"},
      // A lone carriage return is left as it is.
      {"a\rb", "a\rb\r\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(crlf(text), expected) << text;
}

TEST(ChainText, TheRunnersCodeIsTheWorkSourcesTerminalState) {
  using worker::port::TerminalState;
  // The last two cases share a state: a run that ended with no code at all is treated like the
  // failure code 1, never like an approval.
  const std::pair<std::optional<std::int32_t>, TerminalState> cases[] = {
      {0, TerminalState::approved},         {10, TerminalState::handed_to_human},
      {11, TerminalState::not_converged},   {12, TerminalState::cancelled},
      {1, TerminalState::infrastructure_failure}, {std::nullopt, TerminalState::infrastructure_failure},
  };
  for (const auto& [code, state] : cases) EXPECT_EQ(chain::terminal_state(code), state);
}

TEST(ChainBranch, IdentifiersThatCannotNameABranchAreRefused) {
  git::testing::RepoWithOrigin fixture;
  // A slash inside a name is fine, so "feature/login" passes. A leading dash must be refused,
  // since git would read such a name as an option.
  const std::pair<std::string, bool> cases[] = {
      {"T1", true}, {"feature/login", true}, {"-x", false}, {"--force", false}, {"a..b", false},
      {"a b", false}, {"ends.lock", false}, {"x~1", false},
  };
  for (const auto& [branch, accepted] : cases) {
    SCOPED_TRACE(branch);
    // The worktree path is never created by the test; it is passed so that the refusal can quote
    // it next to the branch.
    const auto refused = refuse_an_unusable_branch(fixture.repo, "/w/.worktrees/repo/x", branch);
    EXPECT_EQ(refused.has_value(), accepted);
    if (!accepted) {
      EXPECT_EQ(refused.error(), CoreError::chain_worktree_unavailable(
                                     "/w/.worktrees/repo/x", "'" + branch + "' is not a branch name git accepts"));
    }
  }
}

TEST(ChainDocuments, FrozenSpecificationsStayInsideTheirFolder) {
  TempDir home;
  worker::port::Claim claim;
  claim.delivery_key = "k1";
  // Just the two plain file names may be written. A parent step, an empty name, ".." and a name
  // with a subfolder are each skipped, and "c.md" at the end shows that a skipped name does not
  // stop the ones after it.
  for (const std::string name : {"a.md", "../escape.md", "", "..", "sub/b.md", "c.md"}) {
    claim.specs.push_back(worker::port::FrozenSpec{.name = name, .text = "text of " + name});
  }
  const auto folder = home.path() / "runs" / "k1" / "spec";
  EXPECT_EQ(frozen_spec_paths_in(home.path(), claim), (std::vector<fs::path>{folder / "a.md", folder / "c.md"}));
  EXPECT_EQ(git::testing::read_file(folder / "c.md"), "text of c.md");
  // This is where "../escape.md" would have landed, since one step up from the "spec" folder is
  // "k1".
  EXPECT_FALSE(fs::exists(home.path() / "runs" / "k1" / "escape.md"));
  // A folder that cannot be made skips every specification.
  write_file(home.path() / "runs" / "k2", "a file");
  // The plain file now occupies the path of the delivery folder, so the "spec" folder cannot be
  // created below it. The answer is an empty list and not an error.
  claim.delivery_key = "k2";
  EXPECT_TRUE(frozen_spec_paths_in(home.path(), claim).empty());
}

TEST(ChainDocuments, TheApprovalRule) {
  EXPECT_TRUE(refuse_an_unacknowledged_approval(std::nullopt, false));
  EXPECT_TRUE(refuse_an_unacknowledged_approval(chain::PreviousRun{.outcome = "ESCALATED"}, false));
  EXPECT_TRUE(refuse_an_unacknowledged_approval(chain::PreviousRun{.outcome = "APPROVED"}, true));
  EXPECT_EQ(refuse_an_unacknowledged_approval(chain::PreviousRun{.outcome = "APPROVED"}, false).error(),
            CoreError::vzk_previous_run_approved());
  // The outcome is matched by exact case, so lower-case "approved" does not count as an approval
  // and needs no acknowledgement.
  EXPECT_TRUE(refuse_an_unacknowledged_approval(chain::PreviousRun{.outcome = "approved"}, false));
}

// All tasks made here share the same summary, specification and lists. An empty specification in
// an answer therefore means that no task was chosen.
governance::model::GovernanceTask task(std::string id, std::string repository = "") {
  return governance::model::GovernanceTask{.id = std::move(id), .repository = std::move(repository), .spec = "s.md",
                                           .summary = "sum", .depends_on = {"D"}, .owns_resources = {"src/*"}};
}

TEST(DeclaredByModel, TheOneTaskOfTheIdentifier) {
  governance::model::GovernanceModel model;
  model.repositories = {{.id = "app", .path = "/src/app"}, {.id = "twice", .path = "/a"}, {.id = "twice", .path = "/b"},
                        {.id = "nopath"}};
  // "T2" appears under both features, the second time without a repository. Uniqueness is thus
  // judged over the whole model and not within one feature.
  model.features = {{.id = "F1", .tasks = {task("T1", "app"), task("T2", "twice")}},
                    {.id = "F2", .tasks = {task("T3", "nopath"), task("T4", "unknown"), task("T2")}}};
  const auto t1 = declared_in(model, "T1");
  EXPECT_EQ(t1.summary, "sum");
  EXPECT_EQ(t1.spec, "s.md");
  EXPECT_EQ(t1.depends_on, std::vector<std::string>{"D"});
  EXPECT_EQ(t1.owns_resources, std::vector<std::string>{"src/*"});
  EXPECT_EQ(t1.repository, (std::pair<std::string, std::string>{"app", "/src/app"}));
  // Declared twice (in another feature too): nothing is chosen.
  EXPECT_EQ(declared_in(model, "T2").spec, "");
  // "T3" names a repository without a path and "T4" one the model does not list. Both lose the
  // repository alone; the rest of the declaration stays, so such a task is not compared with the
  // governed root.
  for (const std::string id : {"T3", "T4"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(declared_in(model, id).spec, "s.md");
    EXPECT_EQ(declared_in(model, id).repository, std::nullopt);
  }
  EXPECT_EQ(declared_in(model, "T9").spec, "");
  // The source is not asked for an empty identifier, and its failure only empties the answer.
  int asked = 0;
  // Counts its calls, so the assertions can tell a source that was never asked from one that was
  // asked and failed; the returned value is empty in both cases.
  const ModelSource failing = [&](const fs::path&) -> std::expected<std::optional<governance::model::GovernanceModel>, CoreError> {
    ++asked;
    return std::unexpected(CoreError::from_io("engine down"));
  };
  EXPECT_EQ(declared_by_model("/g", "", failing).spec, "");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(declared_by_model("/g", "T1", failing).spec, "");
  EXPECT_EQ(asked, 1);
}

class Refusals : public ::testing::Test {
 protected:
  // The two trees have no folder in common: "docs/api" exists in the governance root and "src" in
  // the governed one. Which root an entry belongs to follows from its folder, and no files are
  // needed.
  void SetUp() override {
    fs::create_directories(governance() / "docs" / "api");
    fs::create_directories(governed() / "src");
  }
  fs::path governance() const { return m_dir.path() / "gov"; }
  fs::path governed() const { return m_dir.path() / "app"; }
  TempDir m_dir;
};

TEST_F(Refusals, OwnedResourcesInOrder) {
  struct Case {
    std::string name;
    std::vector<std::string> owned;
    std::vector<std::string> refused;  // empty: passes
  };
  // Entries are reported as the model wrote them, with patterns unexpanded. In the second case
  // "missing/y" exists in neither root, so it is left out of the refusal, yet the entry after it
  // is still named.
  const Case cases[] = {
      {"a folder only the governance root has", {"docs/api/*.md"}, {"docs/api/*.md"}},
      {"every such entry is named", {"docs/x.md", "missing/y", "docs/api/[ab].md"}, {"docs/x.md", "docs/api/[ab].md"}},
      {"a governed folder first stops the scan", {"src/a.c", "docs/x.md"}, {}},
      {"a bare file pattern first stops the scan", {"*.md", "docs/x.md"}, {}},
      {"a rooted single name first stops the scan", {"/x.md", "docs/x.md"}, {}},
      {"a governed folder after the entry does not", {"docs/x.md", "src/a.c"}, {}},
      {"nowhere on disk", {"nowhere/a"}, {}},
      {"nothing owned", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredByModel declared;
    declared.owns_resources = c.owned;
    const auto refused = refuse_what_the_model_places_elsewhere(declared, governance(), governed());
    if (c.refused.empty()) {
      // The error is read in the failure message, which GoogleTest evaluates when the expectation
      // fails; on success there would be no error to read.
      EXPECT_TRUE(refused) << refused.error().to_string();
    } else {
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), CoreError::chain_task_outside_governed_root(c.refused, governance().string()));
    }
  }
}

TEST_F(Refusals, TheModelsRepositoryIsComparedAsText) {
  // The link leads to the governed folder itself, so a comparison that followed links would accept
  // it. The last case expects a refusal.
  fs::create_symlink(governed(), m_dir.path() / "link");
  struct Case {
    std::string name;
    std::string path;
    bool passes;
  };
  // A trailing slash is tolerated although the standard library's path comparison would see a
  // difference, so the two sides cannot be compared without adjusting them first.
  const Case cases[] = {
      {"the same path", governed().string(), true},
      {"with a trailing slash", governed().string() + "/", true},
      {"another checkout", (m_dir.path() / "other").string(), false},
      {"the same folder through a link", (m_dir.path() / "link").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredByModel declared;
    declared.repository = {"app", c.path};
    const auto refused = refuse_what_the_model_places_elsewhere(declared, governance(), governed());
    EXPECT_EQ(refused.has_value(), c.passes);
    if (!c.passes) {
      // The error repeats the path as the model spells it, so the reader can find the entry in the
      // model.
      EXPECT_EQ(refused.error(), CoreError::chain_task_in_other_repository({.repository = "app", .path = c.path, .governed = governed().string()}));
    }
  }
  // The owned resources speak first.
  DeclaredByModel both;
  // Both reasons apply here: "docs" exists in the governance root alone, and the repository is
  // another one. The kind of the error shows which check runs first.
  both.owns_resources = {"docs/x"};
  both.repository = {"app", "/elsewhere"};
  EXPECT_EQ(refuse_what_the_model_places_elsewhere(both, governance(), governed()).error().kind(),
            "chainTaskOutsideGovernedRoot");
}

TEST(AtOnce, AThrowingLookupGivesItsFallbackAndTheOthersTheirValues) {
  // The fallbacks of the outer slots differ from their results, so 1 and 3 prove that the values
  // came from the callables. An exception leaving a thread's function would end the whole process,
  // hence the test that it stays within its slot.
  auto [a, b, c] = at_once<int, std::string, int>([] { return 1; }, -1,
                                                  []() -> std::string { throw std::runtime_error("broken"); },
                                                  std::string("fallback"), [] { return 3; }, -3);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, "fallback");
  EXPECT_EQ(c, 3);
}

}  // namespace
}  // namespace mq::runs
