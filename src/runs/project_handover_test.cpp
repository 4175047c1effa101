// The application's handover of a project close over the real session and run registries.
#include "runs/project_handover.h"

#include <gtest/gtest.h>

#include "git/test_home.h"
#include "git/test_repo.h"
#include "projects/lifecycle.h"

namespace mq::projects {
namespace {

using git::testing::TempHome;
using git::testing::write_file;

// Opens project "p" from a declaration written under a temporary home, which is declared before
// the registry and so outlives it.
class CloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Path root = m_home.path() / "p";
    write_file(store::declaration_path(root), R"({"id":"p","name":"P"})");
    ASSERT_TRUE(open(m_registry, root, {}));
  }

  TempHome m_home;
  ProjectRegistry m_registry;
};

TEST_F(CloseTest, TheApplicationHandoverFindsNothingLiveYet) {
  pty::registry::SessionRegistry sessions;
  runs::registry::RunRegistry runs;
  // Gives the project a thread, so that the handover has one to ask about.
  ASSERT_TRUE(adopt_thread(m_registry, "p", "t1", {}));
  ProjectHandover handover(sessions, runs, {"t1"});
  auto live = handover.live("p");
  ASSERT_TRUE(live);
  EXPECT_TRUE(live->nothing_live());
  // Succeeds because a missing session for t1 is not treated as a failure.
  EXPECT_TRUE(handover.terminate("p"));
}

}  // namespace
}  // namespace mq::projects
