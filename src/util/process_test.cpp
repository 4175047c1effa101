// Tests of the process runner against /bin/sh and small programs of the system.
#include "util/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace mq::util::process {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

// Runs real shell scripts and system programs through run and run_streaming, then checks how the
// child ended and which bytes came back. Most tests build a Command, often with shell(), adjust
// its input, environment or limits, and assert that the child started before looking at the
// result. Several stop tests pair a 30-second sleep with a 10-second bound, so a stop that fails
// to work shows up as a failed check. Tests that need files make them in a TempFolder that lives
// as long as the test.
Command shell(std::string script) {
  return Command{.program = "/bin/sh", .args = {"-c", std::move(script)}};
}

// Owns a fresh folder for one test and deletes it with all its contents at the end of the scope,
// also when an ASSERT leaves the test early.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X's in place and returns a pointer to the same buffer, so it
    // needs a writable string; m_path takes its copy before `pattern` goes away.
    std::string pattern = (stdfs::temp_directory_path() / "mq-process-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { stdfs::remove_all(m_path); }
  const stdfs::path& path() const { return m_path; }

 private:
  stdfs::path m_path;
};

void write_file(const stdfs::path& path, const std::string& content, stdfs::perms perms) {
  // The temporary stream closes at the end of this statement. That puts the content on disk before
  // the permissions change, and Linux refuses to execute a file still open for writing.
  std::ofstream(path) << content;
  stdfs::permissions(path, perms);
}

TEST(Process, KeepsExitCodeApartFromSignal) {
  struct Case {
    std::string_view name;
    std::string script;
    std::optional<int> exit_code;
    std::optional<int> signal;
  };
  // `$$` is the shell's own pid, so the last two scripts end the shell itself by a signal instead
  // of making it return a code.
  const Case cases[] = {
      {"success", "exit 0", 0, std::nullopt},
      {"failure code", "exit 3", 3, std::nullopt},
      {"code 255", "exit 255", 255, std::nullopt},
      {"terminated", "kill -TERM $$", std::nullopt, SIGTERM},
      {"killed", "kill -KILL $$", std::nullopt, SIGKILL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto output = run(shell(c.script));
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->termination.exit_code, c.exit_code);
    EXPECT_EQ(output->termination.signal, c.signal);
    EXPECT_EQ(output->termination.stopped, StopReason::none);
    // True for the first row only; an empty exit_code does not equal 0, so the signal rows expect
    // false.
    EXPECT_EQ(output->termination.success(), c.exit_code == 0);
  }
}

TEST(Process, DrainsBothPipesPastTheirCapacity) {
  // Each stream is written whole before the other starts: reading only one pipe at a time would
  // leave the child blocked on the other.
  auto output = run(shell("head -c 300000 /dev/zero | tr '\\0' e >&2; "
                          "head -c 200000 /dev/zero | tr '\\0' o; "
                          "head -c 100000 /dev/zero | tr '\\0' E >&2"));
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->termination.exit_code, 0);
  EXPECT_EQ(output->out, std::string(200000, 'o'));
  // The two writes to standard error must arrive in order and complete: 300000 small letters, then
  // 100000 capitals.
  EXPECT_EQ(output->err, std::string(300000, 'e') + std::string(100000, 'E'));
}

// cat answers while it is still being fed. With input larger than a pipe holds, a runner that
// wrote everything before reading would block against a cat blocked on its own output. The
// numbered lines make a lost or swapped chunk visible.
TEST(Process, FeedsStandardInputWhileReadingOutput) {
  std::string input;
  for (int line = 0; input.size() < 500000; ++line) {
    input += "line " + std::to_string(line) + "\n";
  }
  Command command{.program = "cat", .stdin_bytes = input};
  auto output = run(command);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->out, input);
}

// cat ends only at end of input, so inheriting a terminal here could leave the test waiting.
TEST(Process, StandardInputIsEmptyUnlessGiven) {
  auto output = run(Command{.program = "cat"});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->termination.exit_code, 0);
  EXPECT_EQ(output->out, "");
}

TEST(Process, ChildThatStopsReadingInputDoesNotBreakTheRunner) {
  Command command = shell("head -c 5");
  // 1 MiB is far more than a pipe normally holds, so the runner still has bytes to write when head
  // exits after five. The broken pipe must neither end this process nor turn the run into an
  // error.
  command.stdin_bytes = std::string(1 << 20, 'x');
  auto output = run(command);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->out, "xxxxx");
  EXPECT_EQ(output->termination.exit_code, 0);
}

TEST(Process, AddsAndRemovesEnvironmentVariables) {
  ::setenv("MQ_PROCESS_TEST_INHERITED", "kept", 1);
  ::setenv("MQ_PROCESS_TEST_REMOVED", "gone", 1);
  ::setenv("MQ_PROCESS_TEST_REPLACED", "old", 1);
  // `${NAME-unset}` prints "unset" only for a variable that does not exist, which tells removal
  // apart from an empty value.
  Command command = shell(
      "echo \"$MQ_PROCESS_TEST_INHERITED|${MQ_PROCESS_TEST_REMOVED-unset}|"
      "$MQ_PROCESS_TEST_REPLACED|$MQ_PROCESS_TEST_ADDED|$MQ_PROCESS_TEST_BOTH\"");
  command.env_set = {{"MQ_PROCESS_TEST_ADDED", "new value"},
                     {"MQ_PROCESS_TEST_REPLACED", "replaced"},
                     {"MQ_PROCESS_TEST_BOTH", "set wins"}};
  // MQ_PROCESS_TEST_BOTH is in both lists, to pin down that setting wins over removing.
  command.env_remove = {"MQ_PROCESS_TEST_REMOVED", "MQ_PROCESS_TEST_BOTH"};
  // The variables are cleared after the run, which reads the environment, but before the first
  // ASSERT, which could return and leave them to later tests.
  auto output = run(command);
  ::unsetenv("MQ_PROCESS_TEST_INHERITED");
  ::unsetenv("MQ_PROCESS_TEST_REMOVED");
  ::unsetenv("MQ_PROCESS_TEST_REPLACED");
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->out, "kept|unset|replaced|new value|set wins\n");
}

TEST(Process, RunsInTheWorkingFolder) {
  TempFolder folder;
  // `pwd -P` prints the path with symbolic links resolved, so the expected path is made canonical
  // too; the temporary folder may lie behind a link.
  Command command{.program = "pwd", .args = {"-P"}, .working_folder = folder.path()};
  auto output = run(command);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->out, stdfs::canonical(folder.path()).string() + "\n");
}

TEST(Process, LooksProgramsUpInTheChildsPath) {
  TempFolder folder;
  write_file(folder.path() / "mq-hello", "#!/bin/sh\necho hello\n", stdfs::perms::owner_all);
  // The new PATH is set for the child only, so finding the script proves that the child's PATH is
  // searched. The missing first folder must be passed over. The script needs no other program from
  // PATH, as echo is built into the shell.
  Command command{.program = "mq-hello", .env_set = {{"PATH", "/nonexistent:" +
                                                                  folder.path().string()}}};
  auto output = run(command);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->out, "hello\n");
}

TEST(Process, ReportsWhyAChildCouldNotStart) {
  TempFolder folder;
  write_file(folder.path() / "plain", "#!/bin/sh\n", stdfs::perms::owner_read);
  stdfs::create_directory(folder.path() / "folder");
  write_file(folder.path() / "file", "", stdfs::perms::owner_read);
  const std::string path_value = "PATH=" + folder.path().string();
  struct Case {
    std::string_view name;
    Command command;
    SpawnFailure kind;
  };
  // Programs given with a '/' fail in posix_spawn and bare names fail in the PATH search, so the
  // pairs of similar cases check that both routes report the same kind.
  const Case cases[] = {
      {"missing path", {.program = (folder.path() / "missing").string()}, SpawnFailure::not_found},
      {"missing name",
       {.program = "mq-no-such-program", .env_set = {{"PATH", folder.path().string()}}},
       SpawnFailure::not_found},
      {"empty name", {.program = ""}, SpawnFailure::not_found},
      {"no execute bit", {.program = (folder.path() / "plain").string()},
       SpawnFailure::not_executable},
      {"no execute bit on PATH",
       {.program = "plain", .env_set = {{"PATH", folder.path().string()}}},
       SpawnFailure::not_executable},
      {"a folder", {.program = (folder.path() / "folder").string()}, SpawnFailure::not_executable},
      {"missing working folder",
       {.program = "/bin/true", .working_folder = folder.path() / "missing"},
       SpawnFailure::bad_working_folder},
      {"working folder is a file",
       {.program = "/bin/true", .working_folder = folder.path() / "file"},
       SpawnFailure::bad_working_folder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto output = run(c.command);
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error().kind, c.kind);
    // An OS error is expected even where no system call failed, as for the empty name.
    EXPECT_NE(output.error().io.os_error, 0);
  }
}

TEST(Process, TimeLimitStopsTheChild) {
  Command command = shell("sleep 30");
  command.time_limit = 200ms;
  const auto start = std::chrono::steady_clock::now();
  auto output = run(command);
  ASSERT_TRUE(output.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(output->termination.stopped, StopReason::time_limit);
  // sleep does not handle SIGTERM, so the first signal is enough and SIGKILL is not needed.
  EXPECT_EQ(output->termination.signal, SIGTERM);
  EXPECT_FALSE(output->termination.success());
}

TEST(Process, StopReachesGrandchildrenHoldingThePipes) {
  // The child exits at once, but the sleep it started keeps the pipes open; only a stop of the
  // whole process group lets the run end before the sleep does.
  Command command = shell("sleep 30 & exit 4");
  // Normally leaves the shell ample time to exit with 4 before the stop.
  command.time_limit = 300ms;
  const auto start = std::chrono::steady_clock::now();
  auto output = run(command);
  ASSERT_TRUE(output.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(output->termination.stopped, StopReason::time_limit);
  // On a loaded machine the stop may reach the shell before it exits.
  if (output->termination.exit_code) {
    EXPECT_EQ(output->termination.exit_code, 4);
  } else {
    EXPECT_EQ(output->termination.signal, SIGTERM);
  }
}

TEST(Process, StopEndsWithSigkillWhenSigtermIsIgnored) {
  // The stop is requested only once the shell says it ignores SIGTERM, so the test does not
  // depend on how fast the shell starts.
  std::stop_source source;
  // An ignored signal stays ignored across exec, so the sleeps ignore SIGTERM as well and only
  // SIGKILL, sent after the 200 ms grace, ends the group.
  Command command = shell("trap '' TERM; echo ready; sleep 30; sleep 30");
  command.cancel = source.get_token();
  command.kill_grace = 200ms;
  // A fallback: if "ready" never arrived, the run would end by time limit and fail the check for
  // cancelled, rather than sleep for a minute.
  command.time_limit = 20s;
  const auto start = std::chrono::steady_clock::now();
  auto termination = run_streaming(command, [&source](Stream, std::string_view chunk) {
    if (chunk.find("ready") != std::string_view::npos) {
      source.request_stop();
    }
  });
  ASSERT_TRUE(termination.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(termination->stopped, StopReason::cancelled);
  EXPECT_EQ(termination->signal, SIGKILL);
}

TEST(Process, CancelStopsTheChild) {
  std::stop_source source;
  Command command = shell("sleep 30");
  command.cancel = source.get_token();
  // run blocks this thread, so the request must come from another one. Declared after `source`,
  // the thread is joined before `source` is destroyed.
  std::jthread canceller([&source] {
    std::this_thread::sleep_for(100ms);
    source.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  auto output = run(command);
  ASSERT_TRUE(output.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(output->termination.stopped, StopReason::cancelled);
  EXPECT_EQ(output->termination.signal, SIGTERM);
}

TEST(Process, CancelRequestedBeforeTheStartStillReaps) {
  std::stop_source source;
  source.request_stop();
  Command command = shell("sleep 30");
  command.cancel = source.get_token();
  // The run must still return a Termination, not a SpawnError, although the stop was requested
  // before the child existed.
  auto output = run(command);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->termination.stopped, StopReason::cancelled);
}

TEST(Process, StreamsOutputWhileTheChildRuns) {
  // The child waits until it is stopped; the stop comes from the sink once "ready" arrives, so
  // the test only ends by cancel when chunks are delivered as they come.
  std::stop_source source;
  Command command = shell("echo ready; echo note >&2; sleep 30");
  command.cancel = source.get_token();
  command.time_limit = 20s;
  std::string out;
  std::string err;
  const auto caller = std::this_thread::get_id();
  auto termination = run_streaming(command, [&](Stream stream, std::string_view chunk) {
    // Because the sink runs on the calling thread, `out` and `err` need no lock.
    EXPECT_EQ(std::this_thread::get_id(), caller);
    (stream == Stream::out ? out : err).append(chunk);
    // The two pipes may be read in either order, so the stop waits for both texts; stopping at the
    // first could cut off the other. Collected text is compared, so a split chunk does no harm.
    if (out.find("ready\n") != std::string::npos && err == "note\n") {
      source.request_stop();
    }
  });
  ASSERT_TRUE(termination.has_value());
  EXPECT_EQ(termination->stopped, StopReason::cancelled);
  EXPECT_EQ(out, "ready\n");
  EXPECT_EQ(err, "note\n");
}

TEST(Process, ChildrenGetDefaultSignalDispositions) {
  // This process ignores SIGPIPE; a child must not inherit that (a `git log | head` inside it
  // would run on after head exits).
  ignore_sigpipe();
  // grep is started directly and reads its own status, so the line shows what the runner gave its
  // child.
  auto output = run(Command{.program = "grep", .args = {"^SigIgn:", "/proc/self/status"}});
  ASSERT_TRUE(output.has_value());
  // rfind from position 0 is a prefix test. The prefix is eight characters long, hence the
  // substr(8) below.
  ASSERT_EQ(output->out.rfind("SigIgn:\t", 0), 0u) << output->out;
  // A mask of ignored signals in hex, bit n-1 for signal n. glibc itself ignores its two
  // internal signals in children, so only SIGPIPE's bit is checked.
  const unsigned long long ignored = std::stoull(output->out.substr(8), nullptr, 16);
  // SIGPIPE is 13 on common Linux platforms, so this tests bit 12, 0x1000.
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u);
}

}  // namespace
}  // namespace mq::util::process
