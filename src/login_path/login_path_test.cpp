// The login shell's PATH: reading the answer, merging, and every answer of the fake login shell.
#include "login_path/login_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace mq::login_path {
namespace {

using namespace std::chrono_literals;

// Checks the text functions with tables of cases, then ask and adopt against a fake login shell.
// Environment variables tell that shell what to answer, and adopt also changes PATH. Since the
// environment belongs to the whole process, the tests that change it put it back or unset it at
// their end.
const std::string fake_shell = std::string(MQ_SOURCE_DIR) + "/tests/standins/fake-login-shell";
const std::string begin(begin_marker);
const std::string end(end_marker);

TEST(LoginPath, ExtractPath) {
  struct Case {
    std::string output;
    std::optional<std::string> path;
  };
  // The decoy PATH before the begin marker must be passed over, and line ends may be "\r\n". An
  // empty PATH gives nothing although "/later" follows, while a missing end marker does not spoil
  // a value already found.
  const Case cases[] = {
      {"banner\nPATH=/decoy\n" + begin + "\nA=1\nPATH=/opt/bin:/usr/bin\n" + end + "\n", "/opt/bin:/usr/bin"},
      {begin + "\r\nPATH=/x\r\n" + end + "\r\n", "/x"},
      {begin + "\nPATH=\nPATH=/later\n" + end, std::nullopt},
      {begin + "\nA=1\n" + end + "\nPATH=/after\n", std::nullopt},
      {"PATH=/no/marker\n", std::nullopt},
      {" " + begin + "\nPATH=/x\n", std::nullopt},  // the marker line must match exactly
      {begin + "\nPATH=/unended", "/unended"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_path(c.output), c.path) << c.output;
}

TEST(LoginPath, Merged) {
  struct Case {
    std::string login, inherited, merged;
  };
  // In the first case "/usr/bin" is already there, "/bin" is added, and the empty piece and the
  // second "/usr/bin" are dropped. The second case shows that the login value keeps its own
  // repeats and empty pieces.
  const Case cases[] = {
      {"/opt/homebrew/bin:/usr/bin", "/usr/bin:/bin::/usr/bin", "/opt/homebrew/bin:/usr/bin:/bin"},
      {"/a:/a::/b", "/b:/c", "/a:/a::/b:/c"},
      {"/a", "", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(merged(c.login, c.inherited), c.merged);
}

TEST(LoginPath, ShellChoice) {
  EXPECT_EQ(shell_for(nullptr), "/bin/sh");
  EXPECT_EQ(shell_for(""), "/bin/sh");
  EXPECT_EQ(shell_for("zsh"), "/bin/sh");
  // The byte 0xff never occurs in UTF-8, so this path is refused although it is absolute.
  EXPECT_EQ(shell_for("/bin/\xff"), "/bin/sh");
  EXPECT_EQ(shell_for("/usr/bin/zsh"), "/usr/bin/zsh");
}

TEST(LoginPath, EveryAnswerOfTheLoginShell) {
  struct Case {
    std::string mode;
    std::expected<std::string, std::string> answer;
  };
  const Case cases[] = {
      {"plain", "/login/bin:/usr/bin"},
      {"banner", "/login/bin:/usr/bin"},
      {"empty-path", std::unexpected("no PATH in its answer")},
      {"after-end", std::unexpected("no PATH in its answer")},
      {"hang", std::unexpected("it did not answer in time")},
      {"not-utf8", std::unexpected("its answer could not be read")},
  };
  ASSERT_EQ(::setenv("MQ_SHELL_PATH", "/login/bin:/usr/bin", 1), 0);
  for (const auto& c : cases) {
    ASSERT_EQ(::setenv("MQ_SHELL_MODE", c.mode.c_str(), 1), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(fake_shell, 1500ms), c.answer) << c.mode;
    // The hanging shell is stopped after 1.5 s; the wider bound leaves room for a slow machine and
    // still shows that ask came back.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.mode;
  }
  EXPECT_EQ(ask("/nonexistent/shell", 1s), std::unexpected(std::string("the login shell could not be started")));
  ::unsetenv("MQ_SHELL_MODE");
  ::unsetenv("MQ_SHELL_PATH");
}

TEST(LoginPath, AdoptPutsTheLoginPathFirst) {
  if (::isatty(0) == 1) GTEST_SKIP() << "started from a terminal: nothing is asked";
  // Copied, because a later setenv may invalidate the pointer getenv returned.
  const std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const char* saved_shell = std::getenv("SHELL");
  const std::string shell_before = saved_shell != nullptr ? saved_shell : "";
  ASSERT_EQ(::setenv("SHELL", fake_shell.c_str(), 1), 0);
  ASSERT_EQ(::setenv("MQ_SHELL_PATH", "/login/bin:/usr/bin", 1), 0);
  ASSERT_EQ(::setenv("PATH", "/usr/bin:/bin", 1), 0);
  EXPECT_EQ(adopt(), Adoption(Adopted{}));
  // "/usr/bin" is in both lists and keeps its login position; only "/bin" is appended.
  EXPECT_STREQ(std::getenv("PATH"), "/login/bin:/usr/bin:/bin");
  ::setenv("PATH", saved_path.c_str(), 1);
  if (saved_shell != nullptr) ::setenv("SHELL", shell_before.c_str(), 1); else ::unsetenv("SHELL");
  ::unsetenv("MQ_SHELL_PATH");
}

}  // namespace
}  // namespace mq::login_path
