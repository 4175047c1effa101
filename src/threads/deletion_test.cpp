// Tests of a thread's deletion on real repositories: the refusals, what is stopped and in which
// order, what stays on disk, and the branches that are never deleted.
#include "threads/deletion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "git/probes.h"
#include "threads/record_file.h"
#include "threads/test_fixture.h"

namespace mq::threads::registry {
namespace {

namespace stdfs = std::filesystem;
using git::testing::git_ok;

// Writes each stop as "<what> <id>" into one shared list, so that a test can compare which stops
// ran, for which thread and in which order. An empty list shows that no stop was called.
class RecordingStop final : public StopSeam {
 public:
  void shutdown_runs(const std::string& id) override { calls.push_back("runs " + id); }
  void close_terminal(const std::string& id) override { calls.push_back("terminal " + id); }
  void close_consoles(const std::string& id) override { calls.push_back("consoles " + id); }
  void remove_session(const std::string& id) override { calls.push_back("session " + id); }
  void remove_briefing(const std::string& id) override { calls.push_back("briefing " + id); }
  std::vector<std::string> calls;
};

// Each test gets a fresh fixture from GoogleTest, but within one test `m_stop` is shared by every
// `remove`, so its list grows over repeated attempts.
class Deletion : public testing::ThreadsFixture {
 protected:
  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that has one. A failed creation is reported and gives an empty Thread.
  model::Thread make(const std::string& name, const std::vector<Path>& repos) {
    CreateRequest request{.name = name, .description = "", .agent_profile_id = "p"};
    for (const auto& repo : repos) request.repos.push_back({repo.string(), model::Role::governed});
    auto thread = m_registry.create(dir(), request);
    EXPECT_TRUE(thread) << thread.error().to_string();
    return thread.value_or(model::Thread{});
  }
  // Runs the two halves of a deletion in their required order: the id is reserved, then deleted on
  // the calling thread. The reservation must be gone whatever the outcome, else a test could not
  // ask again after a refusal.
  std::expected<std::vector<std::string>, CoreError> remove(const std::string& id, DeleteConfirmations confirm) {
    EXPECT_TRUE(m_registry.reserve_delete(id));
    auto outcome = m_registry.background_delete(dir(), id, confirm, m_stop);
    EXPECT_FALSE(m_registry.is_deleting(id));
    return outcome;
  }
  RecordingStop m_stop;
};

TEST_F(Deletion, RefusalsTouchNothing) {
  const Path app = repo("app");
  const model::Thread thread = make("Work", {app});
  const Path tree = thread.roots[0].worktree;

  // An untracked file is enough to count as an uncommitted change.
  git::testing::write_file(tree / "new.txt", "x");
  auto dirty = remove(thread.id, {});
  ASSERT_FALSE(dirty);
  EXPECT_EQ(dirty.error().to_string(),
            "thread '" + thread.id + "' has uncommitted changes in: " + tree.string());

  // Committing the file makes the tree clean again and leaves one commit that is not integrated.
  // The next attempt therefore gets past the dirty check and meets the unmerged one, whose text
  // counts that 1 commit.
  git_ok(tree, {"add", "new.txt"});
  git_ok(tree, {"commit", "-q", "-m", "work"});
  auto unmerged = remove(thread.id, {.dirty = false, .unmerged = false});
  ASSERT_FALSE(unmerged);
  EXPECT_EQ(unmerged.error().left_behind(), std::vector<std::string>{app.string() + " (1 commits sin integrar)"});

  // Checked after both refusals: a stop that ran before the checks would have ended the session of
  // a thread that stays.
  EXPECT_TRUE(m_stop.calls.empty());
  EXPECT_TRUE(stdfs::exists(tree / "new.txt"));
  EXPECT_TRUE(thread_record(dir(), thread.id));

  // Confirmed: the work is lost and everything goes, stopped in order first.
  auto removed = remove(thread.id, {.dirty = true, .unmerged = true});
  ASSERT_TRUE(removed) << removed.error().to_string();
  // The success value lists what was left behind, so empty means that the worktree and the branch
  // both went.
  EXPECT_TRUE(removed->empty());
  EXPECT_EQ(m_stop.calls, (std::vector<std::string>{"runs " + thread.id, "terminal " + thread.id,
                                                    "consoles " + thread.id, "session " + thread.id,
                                                    "briefing " + thread.id}));
  EXPECT_FALSE(stdfs::exists(tree));
  EXPECT_EQ(git::worktree::branch_exists(app, "work"), false);
  EXPECT_FALSE(stdfs::exists(dir() / (thread.id + ".json")));
  EXPECT_EQ(m_registry.get(thread.id).error().kind(), "threadNotFound");
}

TEST_F(Deletion, AnUndecidableMergeBlocksUnlessConfirmed) {
  const Path app = repo("app");
  // After the rename the repository has no branch called main, and the check cannot decide whether
  // the work is merged. The entry then carries the reason in place of a commit count.
  git_ok(app, {"branch", "-m", "main", "trunk"});
  const model::Thread thread = make("Work", {app});
  auto refused = remove(thread.id, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "threadUnmerged");
  EXPECT_TRUE(refused.error().left_behind()[0].starts_with(app.string() + " (no se pudo comprobar: "));
  // Confirming the unmerged work alone is enough, as nothing in the tree was changed.
  EXPECT_TRUE(remove(thread.id, {.dirty = false, .unmerged = true}));
}

TEST_F(Deletion, ABranchGitKeepsKeepsTheRecord) {
  const Path app = repo("app");
  const model::Thread thread = make("Work", {app});
  // A held ref lock makes `branch -D` fail.
  git::testing::write_file(app / ".git" / "refs" / "heads" / "work.lock", "");
  auto outcome = remove(thread.id, {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), "threadNotFullyRemoved");
  ASSERT_EQ(outcome.error().left_behind().size(), 1u);
  EXPECT_TRUE(outcome.error().left_behind()[0].starts_with("branch 'work' in " + app.string()));
  // The file and the registry's entry must both survive, since the second attempt below finds the
  // thread by its id.
  EXPECT_TRUE(thread_record(dir(), thread.id));
  EXPECT_TRUE(m_registry.get(thread.id));

  // Asked again, the tree is gone, so nothing shows the branch is the thread's: it is kept and
  // reported, and the record goes.
  stdfs::remove(app / ".git" / "refs" / "heads" / "work.lock");
  auto again = remove(thread.id, {});
  ASSERT_TRUE(again);
  ASSERT_EQ(again->size(), 1u);
  EXPECT_TRUE((*again)[0].starts_with("branch 'work' in " + app.string() + " (kept: git does not show it in this thread's worktree)"));
  EXPECT_FALSE(thread_record(dir(), thread.id));
}

TEST_F(Deletion, ARecordClaimingMainNeverDeletesMain) {
  const Path app = repo("app");
  model::Thread thread = make("Work", {app});
  // Only the record is altered: the worktree itself stays on the branch it was created with.
  // Writing the file and reloading makes the registry take the claim from disk.
  thread.branch = "main";
  ASSERT_TRUE(mq::catalog::write(dir(), thread.id, thread));
  ASSERT_TRUE(m_registry.reload(dir()));

  // With both confirmations given neither check can refuse, so what protects main here is the
  // comparison with git's own list of worktrees.
  auto outcome = remove(thread.id, {.dirty = true, .unmerged = true});
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  ASSERT_EQ(outcome->size(), 1u);
  EXPECT_TRUE((*outcome)[0].starts_with("branch 'main' in " + app.string() + " (kept: git does not show it in this thread's worktree)"));
  EXPECT_EQ(git::worktree::branch_exists(app, "main"), true);
  EXPECT_FALSE(stdfs::exists(thread.roots[0].worktree));
  EXPECT_FALSE(thread_record(dir(), thread.id));
}

TEST_F(Deletion, ARoleThreadLosesItsRecordOnly) {
  auto role = m_registry.create_role_thread(dir(), {.name = "Reviewer", .description = "",
                                                    .agent_profile_id = "p", .development_id = "dev",
                                                    .spec_level = std::nullopt});
  ASSERT_TRUE(role);
  // A role thread has no worktrees, so there is nothing to confirm.
  auto outcome = remove(role->id, {});
  ASSERT_TRUE(outcome);
  // One call for each of the five stops: having no worktrees does not spare a thread any of them.
  EXPECT_EQ(m_stop.calls.size(), 5u);
  EXPECT_FALSE(thread_record(dir(), role->id));
  EXPECT_EQ(m_registry.get(role->id).error().kind(), "threadNotFound");
}

// Takes one path through three states: missing gives false, an empty folder gives false, and a
// folder with a file gives true.
TEST_F(Deletion, ChecksOfAMissingOrEmptyTreeAreClean) {
  const Path app = repo("app");
  const model::Thread thread = make("Work", {app});
  const Path tree = thread.roots[0].worktree;
  git_ok(app, {"worktree", "remove", "--force", tree.string()});
  EXPECT_EQ(m_registry.dirty_check(thread.id).value(), (std::vector<RootDirtiness>{{tree.string(), false}}));
  stdfs::create_directories(tree);
  EXPECT_EQ(m_registry.dirty_check(thread.id).value(), (std::vector<RootDirtiness>{{tree.string(), false}}));
  git::testing::write_file(tree / "stray", "x");
  // A folder with files that git cannot read the status of may hold anything: dirty.
  EXPECT_EQ(m_registry.dirty_check(thread.id).value()[0].dirty, true);
}

TEST(ConsoleFolder, NamesWhatIsMissing) {
  // The registry is empty, so the id itself is unknown. The look-up would answer with an error of
  // its own about "x", which is not the text expected here.
  ThreadRegistry registry;
  const SessionCwd never = [](const model::Thread&) -> std::expected<Path, CoreError> {
    return std::unexpected(CoreError::thread_not_found("x"));
  };
  EXPECT_EQ(thread_console_folder(registry, "nope", never).error().to_string(),
            "the thread's console cannot be opened: there is no thread (the thread does not exist, or it has no "
            "folder where its session opens).");
}

// A work state is read and written back under the record files' lock (a session that ends while
// its thread is deleted): the removal waits for it, so the record cannot come back afterwards.
TEST_F(Deletion, TheRecordGoesOnlyWhenNoWorkStateIsBeingWritten) {
  // Uses the last stop to have another thread take the record files' lock, so that the deletion
  // goes on to the worktrees and the record while the lock is held.
  class HoldingStop final : public StopSeam {
   public:
    explicit HoldingStop(Path record) : m_record(std::move(record)) {}
    void shutdown_runs(const std::string&) override {}
    void close_terminal(const std::string&) override {}
    void close_consoles(const std::string&) override {}
    void remove_session(const std::string&) override {}
    // The last stop before the worktrees go: from here a writer holds the record files a while.
    void remove_briefing(const std::string&) override {
      m_holder = std::thread([this] {
        // `files` lives until the lambda ends, so the sleep and the look at the record both happen
        // under the lock.
        auto files = hold_record_files();
        m_held.set_value();
        // Leaves the deletion time to reach the record. One that ignored the lock could remove it
        // in these two seconds, and the flag would then be false.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        there_when_released = stdfs::exists(m_record);
      });
      // Returns only once the lock is taken; without this wait the deletion could remove the
      // record before the holder had started.
      m_held.get_future().wait();
    }
    void join() {
      // No thread exists if the deletion ended before the last stop, and joining an empty
      // std::thread throws.
      if (m_holder.joinable()) m_holder.join();
    }
    // Written by the holder thread and read by the test after `join`, which orders the two without
    // an atomic. It starts false, so a holder that never ran fails the test.
    bool there_when_released = false;

   private:
    Path m_record;
    // Can be set once only, so one object serves a single deletion.
    std::promise<void> m_held;
    std::thread m_holder;
  };
  const model::Thread thread = make("Work", {repo("app")});
  const Path record = dir() / (thread.id + ".json");
  HoldingStop stop(record);
  // Does both steps by hand because `remove` always passes `m_stop`.
  ASSERT_TRUE(m_registry.reserve_delete(thread.id));
  const auto removed = m_registry.background_delete(dir(), thread.id, {}, stop);
  // Comes before the first ASSERT, which may leave the test early: destroying a std::thread that
  // is still joinable ends the process.
  stop.join();
  ASSERT_TRUE(removed) << removed.error().to_string();
  EXPECT_TRUE(stop.there_when_released);
  EXPECT_FALSE(stdfs::exists(record));
}

}  // namespace
}  // namespace mq::threads::registry
