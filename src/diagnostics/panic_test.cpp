// Tests of the fatal-error handler: the "panic" record is on disk before the process dies.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "diagnostics/diagnostics.h"
#include "diagnostics/line.h"

namespace mq::diagnostics {
namespace {

namespace fs = std::filesystem;

class PanicDeathTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this again in a process of its own; the variable hands it the
    // parent's folder.
    if (const char* inherited = std::getenv("MQ_PANIC_TEST_HOME")) {
      m_home = inherited;
      return;
    }
    m_home = fs::temp_directory_path() / ("mq-panic-" + std::to_string(::getpid()));
    ::setenv("MQ_PANIC_TEST_HOME", m_home.c_str(), 1);
    fs::remove_all(m_home);
  }
  void TearDown() override {
    fs::remove_all(m_home);
    ::unsetenv("MQ_PANIC_TEST_HOME");
  }

  // Everything the day files of the temporary home hold.
  std::string logged() const {
    std::string all;
    for (const auto& entry : fs::directory_iterator(m_home / "ui-state" / "logs")) {
      std::ifstream in(entry.path());
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }
  // In the child: the log switched on in a fresh home, the handler installed.
  void arm() const {
    ::setenv("MORVAQUENTIS_LOG", "on", 1);
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
    install_panic_hook();
  }

  fs::path m_home;
};

[[noreturn]] __attribute__((noinline)) void throw_boom() { throw std::runtime_error("boom at the edge"); }
void throw_through_noexcept() noexcept { throw_boom(); }

TEST_F(PanicDeathTest, AnUncaughtExceptionIsRecordedThenReported) {
  EXPECT_DEATH(
      {
        arm();
        throw_through_noexcept();
      },
      "boom at the edge");
  const std::string text = logged();
  EXPECT_NE(text.find(R"("kind":"panic","at":"unknown","text":"terminate called after throwing)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("std::runtime_error': boom at the edge"), std::string::npos) << text;
  // The abort that follows writes no second record.
  EXPECT_EQ(text.find("SIGABRT"), std::string::npos) << text;
}

TEST_F(PanicDeathTest, AFatalSignalIsRecordedThenReported) {
  EXPECT_DEATH(
      {
        arm();
        ::raise(SIGSEGV);
      },
      "fatal signal SIGSEGV");
  const std::string text = logged();
  EXPECT_NE(text.find(R"("kind":"panic","at":")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("text":"fatal signal SIGSEGV (11))"), std::string::npos) << text;
}

TEST_F(PanicDeathTest, AFatalFailureOfOurOwnIsRecordedWhereItHappened) {
  EXPECT_EXIT(
      {
        arm();
        fatal("failed to start morvaquentis: no display");
      },
      ::testing::ExitedWithCode(101), "failed to start morvaquentis: no display");
  const std::string text = logged();
  EXPECT_NE(text.find(R"(panic_test.cpp:)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("text":"failed to start morvaquentis: no display"})"), std::string::npos) << text;
}

// Each frame keeps a buffer the compiler cannot drop, so the recursion reaches the guard page
// long before the depth that the compiler cannot see through.
volatile int g_depth_limit = 1 << 30;
__attribute__((noinline)) int overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth > g_depth_limit) return 0;
  return overflow(depth + 1) + frame[0];
}

// A stack overflow on a thread other than the installing one is recorded when that thread took
// its own alternate stack.
TEST_F(PanicDeathTest, AStackOverflowOnAnotherThreadIsRecorded) {
  EXPECT_DEATH(
      {
        arm();
        std::thread([] {
          use_signal_stack_on_this_thread();
          (void)overflow(0);
        }).join();
      },
      "fatal signal SIGSEGV");
  EXPECT_NE(logged().find(R"("text":"fatal signal SIGSEGV (11))"), std::string::npos) << logged();
}

// The process-wide writer, in a child process of its own so that its once-only set-up sees the
// log switched on.
TEST_F(PanicDeathTest, StartUpWritesThePreambleAndWarningsFollowIt) {
  EXPECT_EXIT(
      {
        ::setenv("MORVAQUENTIS_LOG", "on", 1);
        ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
        if (!start()) std::_Exit(2);
        warned("[test] a warning");
        session("t1", "resize", {{"cols", 80}, {"rows", 24}});
        // The writer owns the file; give it time to drain the queue.
        const fs::path day = m_home / "ui-state" / "logs" / day_file_name(now().day);
        for (int i = 0; i < 500; ++i) {
          std::ifstream in(day);
          const std::string text(std::istreambuf_iterator<char>(in), {});
          if (text.find("resize") != std::string::npos) std::_Exit(0);
          ::usleep(10'000);
        }
        std::_Exit(1);
      },
      ::testing::ExitedWithCode(0), "a warning");
  const std::string text = logged();
  const auto open = text.find(R"("kind":"open","fmt":1,"app":"0.1.1","os":"linux","osVersion":")");
  const auto warning = text.find(R"("kind":"error","text":"[test] a warning"})");
  const auto resize = text.find(R"("kind":"session","thread":"t1","event":"resize","cols":80,"rows":24})");
  EXPECT_NE(open, std::string::npos) << text;
  EXPECT_NE(text.find(R"("homeOverride":true,"threads":0,"boot":")"), std::string::npos) << text;
  EXPECT_LT(open, warning) << text;
  EXPECT_LT(warning, resize) << text;
}

}  // namespace
}  // namespace mq::diagnostics
