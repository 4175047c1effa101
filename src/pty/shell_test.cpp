// Tests of the shell registry: thread terminals and consoles whose shell ended by itself.
#include "pty/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "pty/test_sink.h"

namespace mq::pty::shell {
namespace {

namespace fs = std::filesystem;
using pty::testing::Recorder;

class Shells : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::path(::testing::TempDir()) / "shells" /
               (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    m_shells.shutdown_all();
    fs::remove_all(m_folder);
  }

  fs::path m_folder;
  const std::optional<std::string> m_program = pty::testing::fake_agent();
  ShellRegistry m_shells;
};

// After the user typed `exit` the entry stayed: the orphan window listed it as holding the folder
// and the next start answered without starting anything. It now counts as gone.
TEST_F(Shells, AShellThatEndedByItselfCountsAsGone) {
  Recorder first;
  Recorder console;
  ASSERT_TRUE(m_shells.open("t1", m_folder, m_program, 80, 24, first.sink()).has_value());
  const auto started = m_shells.open_console({.kind = ConsoleSubject::Kind::thread, .id = "t1"}, m_folder, m_program,
                                             80, 24, console.sink());
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(first.wait_text("READY"));
  ASSERT_TRUE(console.wait_text("READY"));
  ASSERT_EQ(m_shells.open_in().size(), 1U);
  ASSERT_EQ(m_shells.thread_consoles_in().size(), 1U);

  ASSERT_TRUE(m_shells.write("t1", "exit 3\r").has_value());
  ASSERT_TRUE(m_shells.write_console(started->console_id, "exit\r").has_value());
  ASSERT_TRUE(first.wait_exit());
  ASSERT_TRUE(console.wait_exit());
  EXPECT_TRUE(m_shells.open_in().empty());
  EXPECT_TRUE(m_shells.thread_consoles_in().empty());
  EXPECT_EQ(m_shells.write("t1", "x").error().kind(), "sessionNotFound");
  EXPECT_EQ(m_shells.resize_console(started->console_id, 80, 24).error().kind(), "sessionNotFound");

  Recorder second;
  ASSERT_TRUE(m_shells.open("t1", m_folder, m_program, 100, 30, second.sink()).has_value());
  EXPECT_TRUE(second.wait_text("READY"));
  EXPECT_EQ(m_shells.open_in().size(), 1U);
  EXPECT_TRUE(m_shells.write("t1", "ping\r").has_value());
  EXPECT_TRUE(second.wait_text("ping"));
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// An ended shell kept its terminal and stop pipe until its thread started a terminal again or it
// was closed: 200 threads whose shells ended held 400 descriptors, and some 500 reach the usual
// limit. They are let go when the end is seen, while the entries stay.
TEST_F(Shells, ShellsThatEndedByThemselvesHoldNoDescriptors) {
  constexpr int shells = 12;
  const std::size_t before = open_descriptors();
  std::vector<Recorder> recorders(shells);
  std::vector<std::string> consoles;
  for (int i = 0; i < shells; ++i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(m_shells.open("t" + std::to_string(i), m_folder, m_program, 80, 24, recorders[i].sink()).has_value());
    } else {
      const auto started = m_shells.open_console({.kind = ConsoleSubject::Kind::thread, .id = "t" + std::to_string(i)},
                                                 m_folder, m_program, 80, 24, recorders[i].sink());
      ASSERT_TRUE(started.has_value());
      consoles.push_back(started->console_id);
    }
  }
  for (int i = 0; i < shells; ++i) ASSERT_TRUE(recorders[i].wait_text("READY"));
  ASSERT_GT(open_descriptors(), before);
  for (int i = 0; i < shells; i += 2) ASSERT_TRUE(m_shells.write("t" + std::to_string(i), "exit\r").has_value());
  for (const std::string& console : consoles) ASSERT_TRUE(m_shells.write_console(console, "exit\r").has_value());
  for (int i = 0; i < shells; ++i) ASSERT_TRUE(recorders[i].wait_exit());
  // At most: shells of an earlier test may still be letting go of theirs when `before` is taken.
  EXPECT_LE(open_descriptors(), before);
  EXPECT_EQ(m_shells.resize("t0", 100, 30).error().kind(), "sessionNotFound");

  // The thread's next start still gets a working shell.
  Recorder again;
  ASSERT_TRUE(m_shells.open("t0", m_folder, m_program, 80, 24, again.sink()).has_value());
  ASSERT_TRUE(again.wait_text("READY"));
  EXPECT_TRUE(m_shells.write("t0", "ping\r").has_value());
  EXPECT_TRUE(again.wait_text("ping"));
}

}  // namespace
}  // namespace mq::pty::shell
