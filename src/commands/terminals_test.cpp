// Black-box tests of the terminal, console, stop-list, marks and history commands through the
// dispatcher, with the fake agent as the shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "lib/event_switch.h"
#include "lib/testing/headless_app.h"
#include "pty/neighbours.h"
#include "pty/shell.h"

namespace mq::commands {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// Sends commands by name with JSON text to a headless app and compares the answers, mostly as
// whole strings, so key order and message wording count too. The fixture gives each test a fresh
// home folder, the fake agent as SHELL and neighbours that know no folders; tests then swap in
// lookups of their own. Shell output arrives later as events, so tests poll the recorded events
// before they check the text. One test calls the ShellRegistry directly to check which sessions a
// project close ends.
const std::string fake_agent = std::string(MQ_SOURCE_DIR) + "/tests/standins/fake-agent";

// The environment, the event switch and the neighbours belong to the whole process, so SetUp and
// TearDown must reset them around each test. The app is a member, so every test gets a new one and
// console numbers start again at 1. It is built before SetUp runs, so its constructor does not see
// the home folder set there.
class TerminalCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv gives null when SHELL is unset, and building a string from null is undefined, hence
    // the check.
    if (const char* old = std::getenv("SHELL")) m_old_shell = old;
    // The process id keeps parallel test processes apart. Tests in one process share the path, so
    // leftovers are removed first.
    m_home = stdfs::temp_directory_path() / ("mq-terminals-" + std::to_string(::getpid()));
    stdfs::remove_all(m_home);
    stdfs::create_directories(m_home / "run");
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
    ::setenv("SHELL", fake_agent.c_str(), 1);
    // The TearDown of an earlier test turned events off for the whole process; without this no
    // output would be recorded.
    lib::events::turn_on();
    pty::neighbours() = pty::absent_neighbours();
  }
  void TearDown() override {
    // Shells are ended first because they run in folders under m_home, which is deleted last.
    m_app.app().get<pty::shell::ShellRegistry>().shutdown_all();
    // Session threads are detached and may still report after the shells are gone; as at exit,
    // their sinks must not reach the application that this fixture destroys next.
    lib::events::turn_off();
    pty::neighbours() = pty::absent_neighbours();
    ::setenv("SHELL", m_old_shell.c_str(), 1);
    stdfs::remove_all(m_home);
  }
  // Flattens the answer to one string: "ok " or "err " followed by the JSON. A command without a
  // result therefore reads "ok null".
  std::string call(std::string_view name, std::string_view arguments = "{}") {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }
  // The data of the output events of `event` so far.
  std::string output_of(std::string_view event) {
    // Output comes in chunks of any size, so they are joined before searching; a word may be split
    // over two events. Sessions that share an event name are mixed together here.
    std::string all;
    for (const auto& emitted : m_app.shell().events()) {
      if (emitted.event == event) all += emitted.payload["data"].get<std::string>();
    }
    return all;
  }
  // Polls up to 500 times with 20 ms between, about 10 seconds, then gives up with false. It
  // searches all output since the test began, so text that was already printed matches at once.
  bool wait_output(std::string_view event, std::string_view needle) {
    for (int i = 0; i < 500; ++i) {
      if (output_of(event).find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // For text that has appeared before: wait_output would return on the old match, while this waits
  // until the count reaches the wanted number.
  bool wait_for_count(const std::function<std::size_t()>& count, std::size_t wanted) {
    for (int i = 0; i < 500; ++i) {
      if (count() >= wanted) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  stdfs::path m_home;
  std::string m_old_shell;
  lib::testing::HeadlessApp m_app;
};

TEST_F(TerminalCommands, ThreadTerminal) {
  // The default neighbours know no run, so the start fails before a shell is looked for.
  EXPECT_EQ(call("terminal_start", R"({"threadId":"t1"})"),
            R"(err {"data":{},"kind":"terminalNoRun","leftBehind":[],"message":"this thread has no Kestrune run, so there is no folder to open a terminal in."})");
  const stdfs::path run = m_home / "run";
  pty::neighbours().chain_run_root = [run](lib::App&, std::string_view) -> pty::Neighbours::MaybeFolder { return run; };
  EXPECT_EQ(call("terminal_start", R"({"threadId":"t1"})"), R"(ok {"cols":80,"rows":24})");
  ASSERT_TRUE(wait_output("terminal_output", "READY"));
  // The fake agent prints rows before columns, so the default 80 by 24 shows as "24 80".
  EXPECT_NE(output_of("terminal_output").find("SIZE 24 80"), std::string::npos);
  EXPECT_NE(output_of("terminal_output").find("CWD " + run.string()), std::string::npos);
  // Checks that threadId is the first key of the payload, not merely that it is present.
  EXPECT_EQ(m_app.shell().events().front().payload.begin().key(), "threadId");
  // A second start answers the size asked for and starts nothing.
  EXPECT_EQ(call("terminal_start", R"({"threadId":"t1","size":{"cols":100,"rows":30}})"), R"(ok {"cols":100,"rows":30})");
  EXPECT_EQ(m_app.app().get<pty::shell::ShellRegistry>().open_in().size(), 1u);
  // In the raw string \r is a JSON escape, so the shell receives a carriage return, as from the
  // Enter key.
  EXPECT_EQ(call("terminal_write", R"({"threadId":"t1","data":"ping\r"})"), "ok null");
  EXPECT_TRUE(wait_output("terminal_output", "ping"));
  EXPECT_EQ(call("terminal_resize", R"({"threadId":"t1","cols":90,"rows":20})"), "ok null");
  EXPECT_EQ(call("terminal_write", R"({"threadId":"t2","data":"x"})"),
            R"(err {"data":{"0":"t2"},"kind":"sessionNotFound","leftBehind":[],"message":"session 't2' is not running"})");
  // t2 never had a terminal, yet killing it succeeds, unlike the write above.
  EXPECT_EQ(call("terminal_kill", R"({"threadId":"t2"})"), "ok null");
  EXPECT_EQ(call("terminal_kill", R"({"threadId":"t1"})"), "ok null");
  EXPECT_TRUE(m_app.app().get<pty::shell::ShellRegistry>().open_in().empty());

  ::unsetenv("SHELL");
  // The run folder is still found for t3, so this error comes from the shell lookup alone.
  EXPECT_EQ(call("terminal_start", R"({"threadId":"t3"})"),
            R"(err {"data":{"lookedAt":"SHELL"},"kind":"terminalNoShell","leftBehind":[],"message":"no terminal program is declared and the system does not name one either (SHELL is empty or unset)."})");
  ::setenv("SHELL", "/nonexistent/shell", 1);
  // Only the start is compared, because the rest of the reason is left open here.
  EXPECT_TRUE(call("terminal_start", R"({"threadId":"t3"})").starts_with(
      R"(err {"data":{"reason":"the agent could not be started: )"));
}

// After `exit` the tab stayed blank for good: the end now shows one closing line, a write finds no
// terminal, and the next start opens a new shell.
TEST_F(TerminalCommands, AShellThatEndedShowsOneClosingLineAndStartsAgain) {
  const stdfs::path run = m_home / "run";
  pty::neighbours().chain_run_root = [run](lib::App&, std::string_view) -> pty::Neighbours::MaybeFolder { return run; };
  pty::neighbours().project_root = [run](lib::App&, std::string_view) -> pty::Neighbours::MaybeFolder { return run; };
  // Counts matches in the joined output, moving on one character after each: "READY..READY" gives
  // 2.
  const auto count = [&](std::string_view event, std::string_view needle) {
    const std::string all = output_of(event);
    std::size_t found = 0;
    for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++found;
    return found;
  };
  const std::string closing = "\r\n[shell ended with code 3; press a key for a new one]\r\n";

  ASSERT_EQ(call("terminal_start", R"({"threadId":"t1"})"), R"(ok {"cols":80,"rows":24})");
  ASSERT_TRUE(wait_output("terminal_output", "READY"));
  ASSERT_EQ(call("terminal_write", R"({"threadId":"t1","data":"exit 3\r"})"), "ok null");
  ASSERT_TRUE(wait_output("terminal_output", closing));
  // The closing line has been seen by now, and from then on the thread must count as having no
  // terminal.
  EXPECT_EQ(call("terminal_write", R"({"threadId":"t1","data":"x"})"),
            R"(err {"data":{"0":"t1"},"kind":"sessionNotFound","leftBehind":[],"message":"session 't1' is not running"})");
  EXPECT_EQ(call("terminal_start", R"({"threadId":"t1"})"), R"(ok {"cols":80,"rows":24})");
  // The first shell's READY is still in the output, so only a second one proves that a new shell
  // started.
  EXPECT_TRUE(wait_for_count([&] { return count("terminal_output", "READY"); }, 2));
  EXPECT_EQ(count("terminal_output", closing), 1U);

  ASSERT_TRUE(call("console_start", R"({"subject":{"kind":"project","projectId":"p1"}})").starts_with("ok"));
  ASSERT_TRUE(wait_output("console_output", "READY"));
  // A plain exit gives code 0. The console's closing line has no hint about pressing a key, unlike
  // the terminal's.
  ASSERT_EQ(call("console_write", R"({"consoleId":"console-1","data":"exit\r"})"), "ok null");
  EXPECT_TRUE(wait_output("console_output", "\r\n[shell ended with code 0]\r\n"));
}

TEST_F(TerminalCommands, ConsolesCountEveryStart) {
  const stdfs::path run = m_home / "run";
  EXPECT_EQ(call("console_start", R"({"subject":{"kind":"project","projectId":"p1"}})"),
            R"(err {"data":{},"kind":"consoleNoProject","leftBehind":[],"message":"there is no open project with that id, so there is no folder to open a console in."})");
  EXPECT_EQ(call("console_start", R"({"subject":{"kind":"thread","threadId":"t1"}})"),
            R"(err {"data":{"missing":"thread"},"kind":"consoleNoThread","leftBehind":[],"message":"the thread's console cannot be opened: there is no thread (the thread does not exist, or it has no folder where its session opens)."})");
  // An unknown kind fails while the arguments are decoded, so the answer is a plain string and not
  // an error object.
  EXPECT_TRUE(call("console_start", R"({"subject":{"kind":"shell"}})").starts_with("err \"invalid args `subject`"));
  pty::neighbours().project_root = [run](lib::App&, std::string_view) -> pty::Neighbours::MaybeFolder { return run; };
  ::setenv("SHELL", "  ", 1);
  // A SHELL of only blanks is treated like an unset one.
  EXPECT_EQ(call("console_start", R"({"subject":{"kind":"project","projectId":"p1"}})"),
            R"(err {"data":{"lookedAt":"SHELL"},"kind":"consoleNoShell","leftBehind":[],"message":"no terminal program is declared and the system does not name one either (SHELL is empty or unset)."})");
  ::setenv("SHELL", fake_agent.c_str(), 1);
  // The first console to open is already console-2. The three earliest starts failed before
  // reaching the registry, but the one with the blank SHELL got that far and used up number 1.
  EXPECT_EQ(call("console_start", R"({"subject":{"kind":"project","projectId":"p1"},"size":{"cols":81,"rows":25}})"),
            R"(ok {"consoleId":"console-2","cols":81,"rows":25,"folder":")" + run.string() + R"("})");
  ASSERT_TRUE(wait_output("console_output", "READY"));
  EXPECT_EQ(call("console_write", R"({"consoleId":"console-2","data":"hi\r"})"), "ok null");
  EXPECT_TRUE(wait_output("console_output", "hi"));
  EXPECT_EQ(call("console_resize", R"({"consoleId":"console-1","cols":81,"rows":25})"),
            R"(err {"data":{"0":"console-1"},"kind":"sessionNotFound","leftBehind":[],"message":"session 'console-1' is not running"})");
  EXPECT_EQ(call("console_kill", R"({"consoleId":"console-2"})"), "ok null");
  EXPECT_EQ(call("console_kill", R"({"consoleId":"console-2"})"), "ok null");
}

TEST_F(TerminalCommands, ProjectCloseTakesItsConsolesOnly) {
  auto& shells = m_app.app().get<pty::shell::ShellRegistry>();
  const stdfs::path run = m_home / "run";
  using Kind = pty::shell::ConsoleSubject::Kind;
  auto none = [](pty::session::SessionEvent) {};
  // No shell is passed, so the registry falls back to SHELL, the fake agent.
  ASSERT_TRUE(shells.open("t1", run, std::nullopt, 80, 24, none).has_value());
  ASSERT_TRUE(shells.open_console({.kind = Kind::project, .id = "p1"}, run, std::nullopt, 80, 24, none).has_value());
  ASSERT_TRUE(shells.open_console({.kind = Kind::thread, .id = "t1"}, run, std::nullopt, 80, 24, none).has_value());
  ASSERT_TRUE(shells.open_console({.kind = Kind::thread, .id = "t9"}, run, std::nullopt, 80, 24, none).has_value());
  // Two, for t1 and t9: the project's console and the terminal of t1 are not in this list.
  EXPECT_EQ(shells.thread_consoles_in().size(), 2u);
  // Closes the consoles of p1 and those of the threads listed with it. t9 is not listed, so its
  // console stays.
  shells.close_project_consoles("p1", {"t1"});
  const auto left = shells.thread_consoles_in();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].first, "t9");
  // The terminal of t1 is still open, although t1 was listed: the project close ends consoles, not
  // terminals.
  EXPECT_EQ(shells.open_in().size(), 1u);
  EXPECT_TRUE(shells.close_thread_consoles_and_wait("t9"));
  EXPECT_EQ(shells.close_and_wait("t1"), std::optional<bool>(true));
  // An empty optional means there was no terminal to close, which differs from a true or false
  // result for one that was there.
  EXPECT_EQ(shells.close_and_wait("t1"), std::nullopt);
}

TEST_F(TerminalCommands, AProjectConsoleOpensInTheFolderOfTheOpenProject) {
  // Puts the real lookups in place of the absent ones, so the folder comes from the app's open
  // projects.
  pty::neighbours() = pty::present_neighbours();
  const stdfs::path root = m_home / "shop";
  stdfs::create_directories(root / ".morvaquentis");
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // project_open reads it.
  std::ofstream(root / ".morvaquentis" / "project.json") << R"({"id":"p1","name":"Shop"})";
  const std::string console = R"({"subject":{"kind":"project","projectId":"p1"}})";
  // The project file on disk is not enough; the project must be opened first. This failure uses no
  // console number, so the next start gets console-1.
  EXPECT_TRUE(call("console_start", console).starts_with(R"(err {"data":{},"kind":"consoleNoProject")"));
  ASSERT_TRUE(call("project_open", R"({"root":")" + root.string() + R"("})").starts_with("ok "));
  EXPECT_EQ(call("console_start", console),
            R"(ok {"consoleId":"console-1","cols":80,"rows":24,"folder":")" + root.string() + R"("})");
  ASSERT_TRUE(wait_output("console_output", "CWD " + root.string()));
  EXPECT_EQ(call("console_kill", R"({"consoleId":"console-1"})"), "ok null");
}

TEST_F(TerminalCommands, StopListMarksAndHistory) {
  EXPECT_EQ(call("sessions_stopped"), "ok []");
  EXPECT_EQ(call("agent_marks"), R"(ok {"marks":[]})");
  // An id in UUID form with nothing stored gives an empty list, while "x" below is answered with
  // threadNotFound.
  EXPECT_EQ(call("request_history_load", R"({"threadId":"0b7f3c1e-2a4d-4e8f-9c6b-1d2e3f4a5b6c"})"), R"(ok {"sessions":[]})");
  EXPECT_EQ(call("request_history_load", R"({"threadId":"x"})"),
            R"(err {"data":{"0":"x"},"kind":"threadNotFound","leftBehind":[],"message":"thread 'x' was not found"})");
}

}  // namespace
}  // namespace mq::commands
