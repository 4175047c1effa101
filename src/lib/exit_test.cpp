// Tests of the exit clean-up and of the signal route to the event loop.
#include "lib/exit_cleanup.h"

#include "lib/exit_signals.h"
#include "lib/testing/headless_app.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <chrono>

namespace mq::lib {
namespace {

TEST(ExitTest, CleanUpRunsTwiceAtOnceWhenNothingIsLive) {
  testing::HeadlessApp app;
  const auto start = std::chrono::steady_clock::now();
  exit_cleanup(app.app());
  exit_cleanup(app.app());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ExitTest, TermSignalMakesTheLoopFdReadable) {
  const int fd = install_exit_signals();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::raise(SIGTERM), 0);  // caught: the test goes on
  pollfd poll_fd{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&poll_fd, 1, 5000), 1);
  EXPECT_EQ(::raise(SIGPIPE), 0);  // ignored
}

}  // namespace
}  // namespace mq::lib
