// Pseudo-terminal sessions against the fake agent: decoding, cursor answers, exits, environment,
// descriptors, input classification.
#include "pty/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pty/test_sink.h"

namespace mq::pty::session {
namespace {

using namespace std::chrono_literals;
using testing::Recorder;

// Linux lists one entry per thread of the process in this folder.
std::size_t thread_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Returns null when the spawn fails. EXPECT_TRUE records the failure but does not stop the calling
// test, so a caller has to check the pointer before using it.
std::unique_ptr<PtySession> start(Recorder& recorder, std::vector<std::string> args, bool answer_cursor = false) {
  auto session = PtySession::spawn_program(SpawnRequest{.id = "s1",
                                                        .program = testing::fake_agent(),
                                                        .args = std::move(args),
                                                        .env = {},
                                                        .env_remove = {},
                                                        .cwd = std::nullopt,
                                                        .cols = 80,
                                                        .rows = 24,
                                                        .sink = recorder.sink(),
                                                        .answer_cursor = answer_cursor});
  EXPECT_TRUE(session.has_value()) << (session ? "" : session.error().to_string());
  return session ? std::move(*session) : nullptr;
}

TEST(RealInput, TerminalRepliesAreNotInput) {
  struct Case {
    std::string bytes;
    bool real;
  };
  // Adjacent literals are split where a hex escape would otherwise run on: "\x01A" would be read
  // as one escape with the digits 01A, not as a control byte followed by the letter.
  const Case cases[] = {
      {"", false},
      {"\x1b[I", false},                      // focus in
      {"\x1b[O\x1b[I", false},                // two focus reports
      {"\x1b[12;40R", false},                 // cursor report
      {"\x1b]11;rgb:0000/0000/0000\a", false},     // colour answer ended by BEL
      {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\", false},  // colour answer ended by ESC "\"
      {"\x1bP1$r0m\x1b\\", false},
      {"a", true},
      {"\x1b", true},                 // a lone ESC
      {"\x1b[1", true},               // cut off
      {"\x1b]11;rgb:0000", true},     // control string cut off
      {"\x1bOA", true},               // ESC followed by another byte
      {"\x1b[1\x01" "A", true},       // a control byte inside the sequence
      {"\x1b[I" "x", true},
      {"\r", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_real_input(c.bytes), c.real) << "case of " << c.bytes.size() << " bytes: " << c.bytes.substr(1);
}

TEST(Spawn, FailuresStartNothing) {
  const auto file = std::filesystem::temp_directory_path() / "mq-pty-not-a-folder";
  std::ofstream(file) << "x";
  // Taken before the first attempt, to be compared once all of them have failed.
  const std::size_t threads_before = thread_count();
  Recorder recorder;
  // One path exists but is a plain file, the other does not exist. Both fail the is_directory
  // check, which comes before the child is started.
  for (const auto& cwd : {file, file.parent_path() / "mq-pty-no-such-folder"}) {
    auto missing = PtySession::spawn_program(
        SpawnRequest{.id = "s", .program = testing::fake_agent(), .cwd = cwd, .sink = recorder.sink()});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), "rootMissing");
    EXPECT_EQ(missing.error().to_string(), "nothing can be started in " + cwd.string() +
                                               ": that directory is not there. If it was a worktree that got "
                                               "deleted, create it there again.");
  }
  // Three ways for the start to fail: a bare name not found on the PATH, an absolute path that
  // does not exist, and a path that exists but is a folder.
  for (const std::string program : {"mq-no-such-program-anywhere", "/nonexistent/agent", "/tmp"}) {
    auto failed = PtySession::spawn_program(SpawnRequest{.id = "s", .program = program, .sink = recorder.sink()});
    ASSERT_FALSE(failed) << program;
    EXPECT_EQ(failed.error().kind(), "spawnFailed");
    EXPECT_TRUE(failed.error().to_string().starts_with("the agent could not be started: ")) << failed.error().to_string();
  }
  // Not an equality: session threads are detached, so some left from an earlier test may end in
  // the meantime and lower the count.
  EXPECT_LE(thread_count(), threads_before);
  EXPECT_TRUE(recorder.events().empty());
  std::filesystem::remove(file);
}

TEST(Pump, DecodesAcrossReads) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  // The bytes c3 a9 form one UTF-8 character, sent in two parts with a sleep between, so the
  // decoder has to hold c3 until a9 arrives. The byte ff is never valid in UTF-8 and becomes the
  // replacement character ef bf bd between A and B.
  const Case cases[] = {
      {{"--emit-hex", "c3", "--sleep", "60", "--emit-hex", "a9"}, "\xc3\xa9"},
      {{"--emit-hex", "41ff42"}, "A\xef\xbf\xbd" "B"},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    auto args = c.args;
    // The exact comparison below leaves no room for other text from the agent.
    args.insert(args.begin(), "--quiet");
    auto session = start(recorder, args);
    ASSERT_TRUE(session);
    EXPECT_TRUE(recorder.wait_text(c.expected)) << recorder.text();
    // wait_text alone could pass with extra text around the match; equality also rules out a
    // replacement character given out for the first half.
    EXPECT_EQ(recorder.text(), c.expected);
  }
}

// The byte e2 opens a three-byte UTF-8 sequence that is never completed.
TEST(Pump, LoneLeadByteGivesNoOutput) {
  Recorder recorder;
  auto session = start(recorder, {"--quiet", "--emit-hex", "e2"});
  ASSERT_TRUE(session);
  std::this_thread::sleep_for(400ms);
  session->kill();
  ASSERT_TRUE(recorder.wait_exit());
  // The single event is the Exit: the unfinished byte is not given out as text, not even when the
  // terminal ends.
  EXPECT_EQ(recorder.events().size(), 1u);
}

TEST(Pump, ReadsCloseTogetherAreMerged) {
  Recorder recorder;
  std::vector<std::string> args{"--quiet"};
  for (int i = 0; i < 40; ++i) args.insert(args.end(), {"--emit-hex", "41", "--sleep", "1"});
  auto session = start(recorder, args);
  ASSERT_TRUE(session);
  ASSERT_TRUE(recorder.wait_text(std::string(40, 'A')));
  // One event per letter would give 40. The bound of 30 asks for clear merging but leaves slack
  // for a slow machine, where some gaps outlast the merge window.
  EXPECT_LT(recorder.events().size(), 30u);
}

TEST(Pump, CursorQueryIsAnsweredOnlyForShells) {
  for (const bool answer : {true, false}) {
    Recorder recorder;
    auto session = start(recorder, {"--quiet", "--query-cursor"}, answer);
    ASSERT_TRUE(session);
    // The doubled backslash matches a literal "\x1b" in the text: the agent prints the reply it
    // got in escaped form. The reply 1;1 is row 1, column 1.
    const std::string expected = answer ? "CURSOR \\x1b[1;1R" : "CURSOR none";
    EXPECT_TRUE(recorder.wait_text(expected)) << recorder.text();
  }
}

TEST(Spawn, EnvironmentArgumentsFolderAndSize) {
  // Set in this process before the spawn, so the child would inherit it if env_remove did not take
  // it out.
  ASSERT_EQ(::setenv("MQ_PTY_INHERITED", "x", 1), 0);
  Recorder recorder;
  const auto folder = std::filesystem::temp_directory_path();
  // MQ_A is given twice to show that the later value wins, and MQ_B is empty to show that an empty
  // variable stays set, unlike the removed one, which is reported as UNSET.
  auto session = PtySession::spawn_program(SpawnRequest{
      .id = "s1",
      .program = testing::fake_agent(),
      .args = {"one", "two words"},
      .env = {{"MQ_A", "1"}, {"MQ_A", "2"}, {"MQ_B", ""}, {"MQ_AGENT_ENV", "MQ_A,MQ_B,MQ_PTY_INHERITED"}},
      .env_remove = {"MQ_PTY_INHERITED"},
      .cwd = folder,
      .cols = 100,
      .rows = 30,
      .sink = recorder.sink()});
  ASSERT_TRUE(session) << session.error().to_string();
  ASSERT_TRUE(recorder.wait_text("READY")) << recorder.text();
  const std::string text = recorder.text();
  // The lines end in "\r\n" because the terminal turns each newline of the child into both
  // characters. SIZE gives rows before columns, so 100 columns by 30 rows reads "30 100".
  for (const std::string& line : std::vector<std::string>{"ARGV [\"one\", \"two words\"]\r\n", "CWD " + folder.string() + "\r\n",
                                 std::string("SIZE 30 100\r\n"), std::string("ENV MQ_A=2\r\n"),
                                 std::string("ENV MQ_B=\r\n"), std::string("UNSET MQ_PTY_INHERITED\r\n")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in " << text;
  }
  // Only the terminal reaches the child: no descriptor of this process leaks into it.
  std::vector<std::string> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string((*session)->pid()) + "/fd")) {
    fds.push_back(entry.path().filename().string());
  }
  // A directory listing has no fixed order, so the names are sorted before they are compared.
  std::ranges::sort(fds);
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  ::unsetenv("MQ_PTY_INHERITED");
}

TEST(Session, ExitCodesAndSignals) {
  Recorder exited;
  auto quick = start(exited, {"--quiet", "--exit-now", "3"});
  ASSERT_TRUE(exited.wait_exit());
  // A limit of zero is enough: the waiter marks the session as ended before it reports the Exit
  // that was just received.
  EXPECT_TRUE(quick->wait_ended(0ms));
  EXPECT_EQ(std::get<Exit>(exited.events().back()), (Exit{.id = "s1", .code = 3}));

  Recorder killed;
  auto session = start(killed, {});
  ASSERT_TRUE(killed.wait_text("READY"));
  session->kill();
  ASSERT_TRUE(killed.wait_exit());
  // Leaves time for a second, wrong Exit to show up before the events are counted.
  std::this_thread::sleep_for(100ms);
  const auto events = killed.events();
  EXPECT_EQ(Recorder::exits(events), 1u);
  // kill() sends SIGHUP, and a child ended by a signal has no exit code.
  EXPECT_EQ(std::get<Exit>(events.back()).code, std::nullopt);
}

TEST(Session, SilencedSessionReportsOutputButNoExit) {
  Recorder recorder;
  auto session = start(recorder, {});
  ASSERT_TRUE(recorder.wait_text("READY"));
  session->silence();
  ASSERT_TRUE(session->write("hello").has_value());
  EXPECT_TRUE(recorder.wait_text("hello"));
  session->kill();
  // Silencing affects only the sink; the end flag is still set, so waiting on the session works.
  EXPECT_TRUE(session->wait_ended(5s));
  // The waiter may spend up to 500 ms on the reader between marking the end and calling the sink,
  // so 700 ms is long enough to catch an Exit that was let through.
  EXPECT_FALSE(recorder.wait_exit(700ms));
}

TEST(Session, WriteReportsTheFirstRealInput) {
  Recorder recorder;
  auto session = start(recorder, {});
  ASSERT_TRUE(recorder.wait_text("READY"));
  // A focus report is a terminal reply: it is written but does not use up the first input.
  // Comparing the result with a bool also requires that the write succeeded.
  EXPECT_EQ(session->write("\x1b[I"), false);
  EXPECT_FALSE(session->received_input());
  EXPECT_EQ(session->write(""), false);
  // The first real byte flips the flag, so this write answers true and the next one false.
  EXPECT_EQ(session->write("x"), true);
  EXPECT_EQ(session->write("y"), false);
  EXPECT_TRUE(session->received_input());
  EXPECT_TRUE(session->resize(120, 40).has_value());
}

}  // namespace
}  // namespace mq::pty::session
