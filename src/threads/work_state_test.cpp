// Tests of the work state: the derivation table, what a recompute writes and announces, and how
// rename and the session id keep what the work state wrote.
#include "threads/work_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "catalog/catalog.h"
#include "git/test_repo.h"
#include "lib/testing/headless_app.h"
#include "threads/record_file.h"
#include "threads/work_facts.h"

namespace mq {
namespace {

using threads::model::Thread;
using threads::model::ThreadState;
namespace stdfs = std::filesystem;

// Checks the work state on three levels. The derivation runs as a pure table without files. The
// recompute runs against a headless app and real record files in a temporary home, where both the
// file and the emitted events are compared. The last tests cover rewrites of a record: a rename
// and a new session id must keep the state in the file, and a restore must bring back one that a
// rewrite dropped.
TEST(WorkState, DerivationTable) {
  constexpr auto progress = ThreadState::progress;
  constexpr auto stopped = ThreadState::stopped;
  constexpr auto not_started = ThreadState::not_started;
  constexpr auto done = ThreadState::done;
  struct Case {
    std::string_view name;
    WorkInputs inputs;
    std::optional<ThreadState> stored;
    bool started;
    ThreadState expected;
  };
  // Inputs that a case leaves out are false, and `stored` as nullopt stands for a record without a
  // state.
  const Case cases[] = {
      {"pieces done wins over everything", {.done = true, .attempted = true, .live = false}, stopped, false, done},
      {"attempted, not live", {.attempted = true}, std::nullopt, true, stopped},
      {"stored progress at start-up, nothing live", {}, progress, true, stopped},
      {"stored done without pieces, live and started", {.live = true}, done, true, progress},
      {"active, live, not started", {.attempted = true, .live = true}, std::nullopt, false, not_started},
      {"inactive, never started", {.live = true}, std::nullopt, false, not_started},
      {"inactive, started, live", {.live = true}, not_started, true, progress},
      {"inactive, started, not live", {}, std::nullopt, true, stopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(derive_work_state(c.inputs, c.stored, c.started), c.expected);
  }
}

class WorkStateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = ::getenv("QUILLARET_HOME");
    // Copied before setenv runs, because that call may overwrite the string getenv returned.
    m_old_home = old ? old : "";
    ::setenv("QUILLARET_HOME", m_home.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("QUILLARET_HOME", m_old_home.c_str(), 1); }

  stdfs::path dir() const { return m_home.path() / "threads"; }
  // `more` is pasted in before the closing brace, so it must be empty or start with a comma.
  void put(std::string_view id, std::string_view more) {
    git::testing::write_file(dir() / (std::string(id) + ".json"),
                             R"({"id":")" + std::string(id) +
                                 R"(","name":"n","roots":[],"agentProfileId":"p","createdAt":"2026-01-01T00:00:00Z")" +
                                 std::string(more) + "}");
  }
  // When thread_record gives none, a default Thread takes its place, so an absent state here can
  // also mean an absent record.
  Thread on_disk(std::string_view id) const { return thread_record(dir(), id).value_or(Thread{}); }

  git::testing::TempDir m_home;
  std::string m_old_home;
};

TEST_F(WorkStateFiles, RecomputeWritesAndAnnouncesOnlyAChange) {
  lib::testing::HeadlessApp headless;
  auto& app = headless.app();
  put("fresh", "");
  // "paused" is not a known state, so it is read into `extra` and the record counts as having
  // none.
  put("kept", R"(,"state":"paused")");
  put("was-running", R"(,"state":"progress","startedAt":"2026-01-02T00:00:00Z")");

  // This and the next call derive not_started, which equals a missing state, so neither writes or
  // emits.
  recompute_work_state(app, "fresh");
  recompute_work_state(app, "kept");
  EXPECT_TRUE(headless.shell().events().empty());
  EXPECT_EQ(on_disk("kept").extra.at("state"), "paused");
  EXPECT_FALSE(on_disk("fresh").state);

  // No fact is noted for this thread; the stored progress alone makes it active, and with no live
  // session it becomes stopped.
  recompute_work_state(app, "was-running");
  (void)app.get<WorkFacts>().note("kept", [](WorkFact& fact) { fact.launch_attempted = true; });
  // The attempted launch makes the thread active, so stopped is written this time and "paused"
  // leaves `extra`.
  recompute_work_state(app, "kept");
  // A missing record gives no event, which is why the count below stays at two.
  recompute_work_state(app, "missing");
  const auto events = headless.shell().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "thread_state_changed");
  EXPECT_EQ(events[0].payload.dump(), R"({"threadId":"was-running","state":"stopped"})");
  EXPECT_EQ(events[1].payload.dump(), R"({"threadId":"kept","state":"stopped"})");
  EXPECT_EQ(on_disk("kept").state, ThreadState::stopped);
  EXPECT_FALSE(on_disk("kept").extra.contains("state"));

  (void)app.get<WorkFacts>().note("fresh", [](WorkFact& fact) { fact.pieces_done = PiecesDone::yes; });
  // Finished pieces win even though this thread was never started.
  recompute_work_state(app, "fresh");
  EXPECT_EQ(on_disk("fresh").state, ThreadState::done);
}

TEST_F(WorkStateFiles, RenameAndSessionIdKeepWhatTheFileSays) {
  put("t", "");
  threads::registry::ThreadRegistry registry;
  // The registry loads the record while it has no state, so its copy is out of date once the file
  // is written again below.
  ASSERT_TRUE(registry.reload(dir()));
  // The work state writes the file only; the listed copy stays behind.
  put("t", R"(,"state":"stopped","startedAt":"2026-02-02T00:00:00Z")");

  auto renamed = rename_keeping_work_state(registry, dir(), "t", "  New name ");
  ASSERT_TRUE(renamed) << renamed.error().to_string();
  // The registry trims the spaces around the name.
  EXPECT_EQ(renamed->name, "New name");
  EXPECT_EQ(renamed->state, ThreadState::stopped);
  EXPECT_EQ(on_disk("t").state, ThreadState::stopped);
  EXPECT_EQ(registry.get("t")->name, "New name");

  // A second rewrite through the registry must keep the start and state from the file as well as
  // the name just given.
  ASSERT_TRUE(registry.record_session_id(dir(), "t", "s-1"));
  const Thread after = on_disk("t");
  EXPECT_EQ(after.session_id, "s-1");
  EXPECT_EQ(after.started_at, "2026-02-02T00:00:00Z");
  EXPECT_EQ(after.state, ThreadState::stopped);
  EXPECT_EQ(after.name, "New name");
}

TEST_F(WorkStateFiles, RestoreGivesBackTheStateARewriteLost) {
  put("t", "");
  Thread before = on_disk("t");
  before.state = ThreadState::progress;
  before.started_at = "2026-03-03T00:00:00Z";
  Thread after = on_disk("t");
  after.name = "other";
  // The file has neither a state nor a start, so both differ from `before` and are written back.
  // The returned record is built from the file and not from `after`, hence the comparison with the
  // disk below.
  const Thread kept = restore_work_state(dir(), before, after);
  EXPECT_EQ(kept.state, ThreadState::progress);
  EXPECT_EQ(kept.started_at, "2026-03-03T00:00:00Z");
  EXPECT_EQ(on_disk("t"), kept);
  // With no earlier record there is nothing to restore, and `after` comes back as given.
  EXPECT_EQ(restore_work_state(dir(), std::nullopt, after), after);
}

}  // namespace
}  // namespace mq
