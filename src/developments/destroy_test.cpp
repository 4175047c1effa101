// Development deletion against real git: the checks, the destruction and what it leaves.
#include "developments/destroy.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "developments/catalog.h"
#include "git/probes.h"
#include "git/test_home.h"
#include "git/test_repo.h"

namespace mq::developments::destroy {
namespace {

namespace fs = std::filesystem;
using git::testing::git_ok;
using git::testing::write_file;

// Exercises development deletion on a real repository in a temporary home. The fixture makes a
// main branch with one commit, a worktree on feat, a role thread and a stored record that ties
// them together; run then calls destroy with the chosen confirmations. This stop seam does nothing
// but note each call, so a test can compare the order of the stops or prove that none happened.
// The tests alter the worktree or the record before they run.
class RecordingStop final : public threads::registry::StopSeam {
 public:
  void shutdown_runs(const std::string& id) override { calls.push_back("runs " + id); }
  void close_terminal(const std::string& id) override { calls.push_back("terminal " + id); }
  void close_consoles(const std::string& id) override { calls.push_back("consoles " + id); }
  void remove_session(const std::string& id) override { calls.push_back("session " + id); }
  void remove_briefing(const std::string& id) override { calls.push_back("briefing " + id); }
  std::vector<std::string> calls;
};

class Destroy : public ::testing::Test {
 public:
  void SetUp() override {
    m_repo = m_home.path() / "app";
    fs::create_directories(m_repo);
    git_ok(m_repo, {"init", "-q", "-b", "main"});
    write_file(m_repo / "a.txt", "a");
    git_ok(m_repo, {"add", "-A"});
    // The worktree added below needs a commit to start from, and feat begins level with main, so
    // no work is unintegrated at the start.
    git_ok(m_repo, {"commit", "-q", "-m", "first"});
    m_slot = m_home.path() / ".worktrees" / "app" / "feat";
    git_ok(m_repo, {"worktree", "add", "-q", m_slot.string(), "-b", "feat"});
    auto thread = m_registry.create_role_thread(m_home.path() / "threads", {.name = "dev", .development_id = "d1"});
    ASSERT_TRUE(thread);
    // The registry chooses the id, so it is kept for the record and for the expected calls.
    m_thread = thread->id;
    m_record.id = "d1";
    m_record.name = "D";
    m_record.roots = {{m_repo.string(), m_slot.string(), threads::model::Role::governed, "feat"}};
    // ROLE.md is named as the role's instruction document but not created here; DirtyCheck writes
    // it.
    m_record.threads = {{m_thread, "dev", (m_slot / "ROLE.md").string()}};
    ASSERT_TRUE(mq::catalog::write(m_home.path() / "developments", "d1", m_record));
  }
  std::expected<Destroyed, CoreError> run(bool dirty = false, bool unmerged = false) {
    return destroy(m_registry, m_stop, m_record,
                   {.threads_dir = m_home.path() / "threads",
                    .developments_dir = m_home.path() / "developments",
                    .confirm_dirty = dirty,
                    .confirm_unmerged = unmerged});
  }

  // Declared first and so destroyed last: the home outlives the registry that works on files in
  // it.
  git::testing::TempHome m_home;
  threads::registry::ThreadRegistry m_registry;
  RecordingStop m_stop;
  fs::path m_repo, m_slot;
  std::string m_thread;
  model::Development m_record;
};

TEST_F(Destroy, DirtyCheck) {
  write_file(m_slot / "ROLE.md", "the engine's instructions");
  EXPECT_FALSE(dirty_check(m_record)[0].dirty);
  // The second file is no instruction document, so the same root turns dirty.
  write_file(m_slot / "work.txt", "x");
  EXPECT_TRUE(dirty_check(m_record)[0].dirty);
  struct Case {
    std::string name;
    fs::path worktree;
    bool dirty;
  };
  fs::create_directories(m_home.path() / "empty");
  write_file(m_home.path() / "not-git" / "f", "x");
  const Case cases[] = {{"missing", m_home.path() / "gone", false},
                        {"empty", m_home.path() / "empty", false},
                        {"git cannot tell", m_home.path() / "not-git", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a copy, which leaves the fixture's record and its real worktree as they
    // were.
    auto record = m_record;
    (*record.roots)[0].worktree = c.worktree.string();
    EXPECT_EQ(dirty_check(record)[0].dirty, c.dirty);
  }
}

// Walks through both refusals in the order destroy makes them, then checks that nothing was
// stopped or removed.
TEST_F(Destroy, RefusalsTouchNothing) {
  write_file(m_slot / "work.txt", "x");
  auto dirty = run();
  ASSERT_FALSE(dirty);
  EXPECT_EQ(dirty.error().kind(), "developmentDirty");
  // The commit empties the dirty list, so the next run gets as far as the merge check, where feat
  // is one commit ahead.
  git_ok(m_slot, {"add", "-A"});
  git_ok(m_slot, {"commit", "-q", "-m", "work"});
  auto unmerged = run();
  ASSERT_FALSE(unmerged);
  EXPECT_EQ(unmerged.error().to_string(), "the development 'd1' has unintegrated work in: [\"feat (1 commits sin integrar)\"]");
  EXPECT_TRUE(m_stop.calls.empty());
  EXPECT_TRUE(fs::exists(m_slot));
  EXPECT_TRUE(m_registry.get(m_thread));

  // A detached tree has to come out as unknown and not as merged or gone; the payload then carries
  // the reason, with merged false.
  auto detached = m_record;
  (*detached.roots)[0].branch = "HEAD";
  const auto states = merge_states(detached);
  ASSERT_TRUE(std::holds_alternative<git::worktree::Unknown>(states[0]));
  EXPECT_EQ(root_merge("/r", "HEAD", states[0]).dump(),
            R"({"repo":"/r","merged":false,"ahead":0,"branch":"HEAD","into":null,"unknown":"HEAD is detached: its commits may be on no branch","gone":false})");
}

TEST_F(Destroy, ConfirmedDeletionTakesEverythingBack) {
  // The uncommitted file would be refused without confirm_dirty.
  write_file(m_slot / "work.txt", "x");
  auto destroyed = run(true, true);
  ASSERT_TRUE(destroyed) << destroyed.error().to_string();
  EXPECT_EQ(destroyed->thread_ids, std::vector<std::string>{m_thread});
  // The whole list is compared, so an extra, missing or reordered stop fails the test.
  EXPECT_EQ(m_stop.calls, (std::vector<std::string>{"runs " + m_thread, "terminal " + m_thread, "consoles " + m_thread,
                                                    "session " + m_thread, "briefing " + m_thread}));
  EXPECT_FALSE(fs::exists(m_slot));
  EXPECT_EQ(git::worktree::branch_exists(m_repo, "feat"), false);
  EXPECT_FALSE(m_registry.get(m_thread));
  EXPECT_FALSE(fs::exists(m_home.path() / "threads" / (m_thread + ".json")));
  EXPECT_FALSE(catalog::read(m_home.path() / "developments", "d1"));
}

// The record names main while the worktree is on feat. The deletion still succeeds, because a
// branch that was not taken back is reported in left_behind and is not a failure here.
TEST_F(Destroy, ARecordClaimingMainNeverDeletesMain) {
  (*m_record.roots)[0].branch = "main";
  auto destroyed = run(true, true);
  ASSERT_TRUE(destroyed) << destroyed.error().to_string();
  EXPECT_EQ(git::worktree::branch_exists(m_repo, "main"), true);
  ASSERT_EQ(destroyed->left_behind.size(), 1u);
  EXPECT_TRUE(destroyed->left_behind[0].starts_with("branch 'main' in ")) << destroyed->left_behind[0];
}

}  // namespace
}  // namespace mq::developments::destroy
