// Races between a thread's deletion and the writes of its record file: whatever lands while the
// thread is being deleted, the record stays deleted.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "pty/agent_input.h"
#include "threads/deletion.h"
#include "threads/record_file.h"
#include "threads/test_fixture.h"
#include "threads/work_state.h"

namespace mq::threads::registry {
namespace {

namespace stdfs = std::filesystem;

class NoStop final : public StopSeam {
 public:
  void shutdown_runs(const std::string&) override {}
  void close_terminal(const std::string&) override {}
  void close_consoles(const std::string&) override {}
  void remove_session(const std::string&) override {}
  void remove_briefing(const std::string&) override {}
};

// One write of the record; `n` counts the writer's rounds so that each round changes something.
using Write = std::function<std::expected<void, CoreError>(ThreadRegistry&, const Path& dir,
                                                            const std::string& id, int n)>;

std::expected<void, CoreError> nothing_to_report() { return {}; }

class DeletionRace : public testing::ThreadsFixture {};

TEST_F(DeletionRace, NoWriteBringsTheRecordBack) {
  struct Case {
    std::string_view name;
    Write write;
  };
  const Case cases[] = {
      {"rename",
       [](ThreadRegistry& registry, const Path& dir, const std::string& id, int n) -> std::expected<void, CoreError> {
         MQ_TRY(rename_keeping_work_state(registry, dir, id, n % 2 == 0 ? "Even" : "Odd"));
         return {};
       }},
      {"session id",
       [](ThreadRegistry& registry, const Path& dir, const std::string& id, int n) {
         return registry.record_session_id(dir, id, "s-" + std::to_string(n));
       }},
      {"work state",
       [](ThreadRegistry&, const Path& dir, const std::string& id, int n) {
         (void)work_state_in(dir, id, {.done = n % 2 == 0});
         return nothing_to_report();
       }},
      {"session start: first input, then the start-up stop",
       [](ThreadRegistry&, const Path& dir, const std::string& id, int) {
         (void)pty::session::mark_started_in(dir, id);
         (void)work_state_in(dir, id, {.attempted = true, .live = true});
         (void)pty::session::stop_progress_records(dir);
         return nothing_to_report();
       }},
  };
  // Threads of a development's role: no worktrees, so that a round costs no git and the rounds
  // can be many; what races is the same removal of the record.
  constexpr int rounds = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      auto thread = m_registry.create_role_thread(
          dir(), {.name = "Race", .description = "", .agent_profile_id = "p", .development_id = "d"});
      ASSERT_TRUE(thread) << thread.error().to_string();
      const std::string id = thread->id;
      ASSERT_TRUE(m_registry.reserve_delete(id));

      std::atomic<bool> writing = false;
      std::atomic<bool> deleted = false;
      std::vector<std::string> refusals;
      std::thread writer([&] {
        // Goes on a little after the deletion ended, so that a write from a stale lookup lands.
        for (int n = 0, after = 0; after < 5; ++n) {
          if (deleted) ++after;
          auto written = c.write(m_registry, dir(), id, n);
          if (!written && written.error().kind() != "threadNotFound") refusals.push_back(written.error().to_string());
          writing = true;
        }
      });
      while (!writing) std::this_thread::yield();
      NoStop stop;
      const auto removed = m_registry.background_delete(dir(), id, {}, stop);
      deleted = true;
      writer.join();

      ASSERT_TRUE(removed) << removed.error().to_string();
      EXPECT_EQ(refusals, std::vector<std::string>{});
      ASSERT_FALSE(stdfs::exists(dir() / (id + ".json")));
      EXPECT_EQ(m_registry.get(id).error().kind(), "threadNotFound");
      const auto reloaded = m_registry.reload(dir());
      ASSERT_TRUE(reloaded);
      EXPECT_TRUE(m_registry.names_no_thread(id));
    }
  }
}

}  // namespace
}  // namespace mq::threads::registry
