// Stopping the holders of a worktree over empty registries.
#include "worktrees/stop_holder.h"

#include <gtest/gtest.h>

namespace mq::worktrees::orphans {
namespace {

// Checks each holder kind against registries that hold nothing: session, terminal and console must
// count as stopped although thread `t1` was never registered, while a run must be refused with its
// exact text, whatever the registries contain.
TEST(StopHolder, AnswersWhyAHolderWasNotStopped) {
  pty::registry::SessionRegistry sessions;
  pty::shell::ShellRegistry shells;
  using Kind = HolderKind;
  EXPECT_EQ(stop_holder(sessions, shells, {.thread_id = "t1", .kind = Kind::session}), std::nullopt);
  EXPECT_EQ(stop_holder(sessions, shells, {.thread_id = "t1", .kind = Kind::terminal}), std::nullopt);
  EXPECT_EQ(stop_holder(sessions, shells, {.thread_id = "t1", .kind = Kind::console}), std::nullopt);
  EXPECT_EQ(stop_holder(sessions, shells, {.thread_id = "t1", .kind = Kind::run}),
            "a run of thread t1 is never stopped from here (RN-60)");
}

}  // namespace
}  // namespace mq::worktrees::orphans
