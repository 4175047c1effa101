// The closing section of a project close, through a recording handover.
#include "projects/handover.h"

#include <gtest/gtest.h>

#include "git/test_home.h"
#include "git/test_repo.h"
#include "projects/lifecycle.h"

namespace mq::projects {
namespace {

using git::testing::write_file;
using git::testing::TempHome;

// Exercises close_project against a real registry in a temporary home, with this double standing
// in for the live work. It notes each terminate call before deciding whether to fail, so failed
// attempts are counted too. The fixture opens project `p`, and each test then passes its own
// LiveWork straight to the close, so live() is not what decides the outcome.
class RecordingHandover final : public Handover {
 public:
  std::expected<LiveWork, CoreError> live(const std::string&) override { return m_live; }
  std::expected<void, CoreError> terminate(const std::string& id) override {
    terminated.push_back(id);
    if (m_fail) return std::unexpected(CoreError::poisoned());
    return {};
  }
  LiveWork m_live;
  bool m_fail = false;
  std::vector<std::string> terminated;
};

class CloseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Path root = m_home.path() / "p";
    write_file(store::declaration_path(root), R"({"id":"p","name":"P"})");
    ASSERT_TRUE(open(m_registry, root, {}));
  }
  bool still_open() {
    // Open must hold in both places, the saved state and the registry's list, since a close
    // changes the two in separate steps.
    const auto state = machine::load("p").value();
    return state && state->open && m_registry.is_open("p").value();
  }

  TempHome m_home;
  ProjectRegistry m_registry;
  RecordingHandover m_handover;
};

TEST_F(CloseTest, LiveWorkNeedsConfirmation) {
  const LiveWork live{.sessions = {"t1", "t2"}, .runs = {"t2"}};
  auto refused = close_project(m_registry, m_handover, "p", live, ConfirmLive::no);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "project 'p' has live work: t1, t2, t2. Confirm it to end it.");
  EXPECT_TRUE(m_handover.terminated.empty());
  EXPECT_TRUE(still_open());

  m_handover.m_fail = true;
  EXPECT_FALSE(close_project(m_registry, m_handover, "p", live, ConfirmLive::yes));
  EXPECT_TRUE(still_open());

  m_handover.m_fail = false;
  ASSERT_TRUE(close_project(m_registry, m_handover, "p", live, ConfirmLive::yes));
  // Two entries: one from the attempt that failed, one from the attempt that succeeded. The
  // refused call added none.
  EXPECT_EQ(m_handover.terminated, (std::vector<std::string>{"p", "p"}));
  EXPECT_FALSE(still_open());
  // The state record outlives the close; only its flag changes.
  EXPECT_FALSE(machine::load("p").value()->open);
}

TEST_F(CloseTest, NothingLiveClosesWithoutEndingAnything) {
  ASSERT_TRUE(close_project(m_registry, m_handover, "p", {}, ConfirmLive::yes));
  EXPECT_TRUE(m_handover.terminated.empty());
  EXPECT_FALSE(still_open());
}

// Unconfirmed live work would give projectLive, so this kind of error shows that the state is
// looked up first.
TEST_F(CloseTest, AProjectWithoutStateIsMissingEvenWithLiveWork) {
  auto missing = close_project(m_registry, m_handover, "q", {.sessions = {"t"}}, ConfirmLive::no);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), "projectMissing");
}

}  // namespace
}  // namespace mq::projects
