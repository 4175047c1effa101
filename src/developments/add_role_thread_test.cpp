// Adding a role thread to a launched development, against the engine stand-in.
#include "developments/launch.h"

#include <gtest/gtest.h>

#include "developments/catalog.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"

namespace mq::developments::launch {
namespace {

namespace fs = std::filesystem;
using git::testing::write_file;

class AddRoleThread : public ::testing::Test {
 protected:
  void SetUp() override {
    m_development.id = "d1";
    m_development.name = "Login flow";
    m_development.roots = {{"/w/app", "/w/.worktrees/app/x", threads::model::Role::governed, "x"}};
    m_engine.scenario("launch-plan", "json",
                      R"({"plan":{"roots":[{"repository":"app","path":"/w/app"},{"repository":"gov","path":"/w/gov"}]}})");
  }
  std::expected<AddedRoleThread, CoreError> add() {
    return add_role_thread(m_registry, {.threads_dir = m_home.path() / "threads",
                                        .developments_dir = m_developments,
                                        .governance_root = "/w/gov",
                                        .development = m_development,
                                        .role = "dev",
                                        .display = "Developer",
                                        .agent_profile_id = "claude",
                                        .description = "the requirement"});
  }

  git::testing::TempHome m_home;
  governance::testing::EngineStandIn m_engine;
  threads::registry::ThreadRegistry m_registry;
  model::Development m_development;
  // Built from m_home, so it has to be declared after it: members are initialised in declaration
  // order.
  fs::path m_developments = m_home.path() / "developments";
};

TEST_F(AddRoleThread, RecordsTheThreadAndItsInstructions) {
  auto added = add();
  ASSERT_TRUE(added) << added.error().to_string();
  EXPECT_EQ(added->thread.name, "Developer Login flow");
  EXPECT_EQ(added->thread.description, "the requirement");
  EXPECT_EQ(added->thread.spec_level, std::nullopt);
  const auto path = (m_engine.folder() / "scenario" / "instructions" / added->thread.id / "dev.md").string();
  EXPECT_EQ(*added->development.threads,
            (std::vector<model::DevelopmentThread>{{added->thread.id, "dev", path}}));
  EXPECT_EQ(catalog::read(m_developments, "d1"), added->development);
  // No setId: "--set" with an empty argument, in both calls.
  EXPECT_EQ(m_engine.calls_of("launch-plan"), std::vector<std::string>{"launch-plan --json -d /w/gov --set "});
  // The plan's /w/app is also the development's root, whose worktree gives
  // app=/w/.worktrees/app/x. The plan's /w/gov matches no root and adds no pair.
  EXPECT_EQ(m_engine.calls_of("launch-instructions"),
            std::vector<std::string>{"launch-instructions --json -d /w/gov --set  --threads dev=" + added->thread.id +
                                     " --worktree app=/w/.worktrees/app/x"});
}

TEST_F(AddRoleThread, WithoutAFileForTheThreadTheEntryHasNoInstructions) {
  struct Case {
    std::string mode;
  };
  // Both rounds share the registry and the catalog, but add_role_thread works on its own copy of
  // the development, so m_development gains no thread and each round's record holds just the new
  // one.
  for (const std::string mode : {"others", "no-thread-id"}) {
    SCOPED_TRACE(mode);
    m_engine.scenario("launch-instructions", "mode", mode);
    m_development.set_id = "single";
    // /elsewhere matches no repository of the plan, so there are no worktree pairs and the call
    // ends in an empty --worktree argument.
    m_development.roots = {{"/elsewhere", "/w/e", threads::model::Role::governed, "x"}};
    auto added = add();
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->development.threads->back().instructions);
    EXPECT_TRUE(m_engine.calls_of("launch-instructions").back().ends_with(" --worktree "));
  }
}

TEST_F(AddRoleThread, AfterTheRecordWriteOnlyTheInstructionsFail) {
  m_engine.scenario("launch-plan", "mode", "ungoverned");
  auto failed = add();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), "threadInstructionsUnwritable");
  EXPECT_TRUE(failed.error().text("reason")->ends_with(" is not a governance repository"));
  const auto thread = *failed.error().text("thread");
  // The plan is asked for after the first write, so the thread stays registered and its entry
  // stays in the stored record.
  EXPECT_TRUE(m_registry.get(thread));
  EXPECT_EQ(catalog::read(m_developments, "d1")->threads->size(), 1u);
}

TEST_F(AddRoleThread, AFailedFirstWriteForgetsTheThread) {
  // A plain file where the catalog folder should be makes the first record write fail, after the
  // thread has been created.
  write_file(m_developments, "a file where the catalog goes");
  auto failed = add();
  ASSERT_FALSE(failed);
  // The write's own error, not the combined one, because forgetting the thread succeeded.
  EXPECT_EQ(failed.error().kind(), "ioError");
  EXPECT_TRUE(m_registry.list()->empty());
  EXPECT_TRUE(fs::is_empty(m_home.path() / "threads"));
  // The function returned before its first engine call.
  EXPECT_TRUE(m_engine.calls_of("launch-plan").empty());
}

}  // namespace
}  // namespace mq::developments::launch
