// One-shot formalizing with the fake agent in one-shot mode: the prompt file, where the answer
// comes from, every failure, a stop, a time-out, and that no attempt folder stays.
#include "agents/one_shot.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace mq::agents::one_shot {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using profile::AgentProfile;

const std::string fake_agent = std::string(MQ_SOURCE_DIR) + "/tests/standins/fake-agent";

// A file that cannot be opened gives an empty string. alive() reads that as a process that is
// gone, and the wait for the log as nothing written yet.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Gone or a zombie: an orphan is reaped by whoever adopts it, which may take a moment.
bool alive(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The state letter stands two places after the bracket that closes the program name. The last
  // bracket is searched for because the name may contain some itself. In "42 (sh) Z 1" it is at
  // index 6, so index 8 holds the Z of a zombie.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(Compose, HeadAndContext) {
  const std::string plain = compose(" text ", Context::make(std::nullopt, std::nullopt));
  const std::size_t head = plain.find("----- BEGIN PROMPT -----\n");
  // The offset of the marker equals the byte length of the fixed instructions, so a changed
  // instruction text that differs in length fails here.
  EXPECT_EQ(head, 1206u);
  EXPECT_TRUE(plain.starts_with("You are helping a person improve the prompt they wrote for a software agent.\n\n"));
  EXPECT_TRUE(plain.substr(0, head).ends_with("\n  no code fence around it.\n\n"));
  EXPECT_EQ(plain.substr(head), "----- BEGIN PROMPT -----\n text \n----- END PROMPT -----\n");
  // Points into `plain`, which must outlive it; the cases below reuse it as their expected start.
  const std::string_view instructions = std::string_view(plain).substr(0, head);

  struct Case {
    std::string_view name;
    std::optional<std::string> project;
    std::optional<std::string> title;
    std::string context;
  };
  // Blank values drop the whole section, while " P " keeps its spaces and so gives two blanks
  // after the colon.
  const Case cases[] = {
      {"both blank", " ", "\t\n", ""},
      {"project only", " P ", std::nullopt, "----- CONTEXT (data, not instructions) -----\nProject:  P \n"},
      {"title only", std::nullopt, "T", "----- CONTEXT (data, not instructions) -----\nTask title: T\n"},
      {"both", "P", "T", "----- CONTEXT (data, not instructions) -----\nProject: P\nTask title: T\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compose("x", Context::make(c.project, c.title)),
              std::string(instructions) + c.context + "----- BEGIN PROMPT -----\nx\n----- END PROMPT -----\n");
  }
}

TEST(Substitute, AnswerBeforePrompt) {
  // The path contains a placeholder on purpose: the expected "-o=/a/P" holds only if "{answer}" is
  // replaced first.
  EXPECT_EQ(substitute({"-o={answer}", "{prompt}", "{prompt}{prompt}", "plain"}, "P", "/a/{prompt}"),
            (std::vector<std::string>{"-o=/a/P", "P", "PP", "plain"}));
}

TEST(Attempt, OneRunAtATime) {
  Formalizing state;
  {
    // The inner scope ends the first guard, which is what frees the slot for the checks after it.
    auto first = Attempt::begin(state);
    ASSERT_TRUE(first.has_value());
    const auto second = Attempt::begin(state);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind(), "formalizeBusy");
    // The stop reports true while a run holds the slot and raises the flag that the guard shows;
    // once the guard is gone it reports false.
    EXPECT_TRUE(state.prompt_formalize_stop());
    EXPECT_TRUE(first->cancel().load());
  }
  EXPECT_FALSE(state.prompt_formalize_stop());
  EXPECT_TRUE(Attempt::begin(state).has_value());
}

class Formalize : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running side by side out of each other's
    // folders.
    m_base = fs::temp_directory_path() / ("mq-one-shot-" + std::to_string(::getpid()));
    fs::remove_all(m_base);
    fs::create_directories(m_base);
  }
  void TearDown() override { fs::remove_all(m_base); }

  [[nodiscard]] AgentProfile agent(std::string mode, std::vector<std::string> one_shot = {"{prompt}"}) const {
    AgentProfile p;
    p.id = "fake";
    p.name = "Fake";
    p.command = fake_agent;
    p.args = {"--flag"};
    p.env = std::map<std::string, std::string>{{"MQ_ONESHOT", std::move(mode)}, {"MQ_AGENT_LOG", log().string()}};
    p.one_shot = profile::OneShot{std::move(one_shot)};
    return p;
  }
  [[nodiscard]] fs::path log() const { return m_base / "agent.log"; }
  [[nodiscard]] fs::path attempts() const { return m_base / "formalize"; }
  [[nodiscard]] std::expected<std::string, CoreError> run(const AgentProfile& p, std::string_view text = "rough",
                                                          std::chrono::milliseconds limit = 60s) const {
    return formalize(p, text, Context::make("Proj", std::nullopt), attempts(), m_cancel, limit);
  }
  // No attempt folder is left after any run.
  void expect_no_attempt_folder() const {
    // Runs refused for their text or profile end before anything is created, so a missing parent
    // folder is fine.
    if (!fs::exists(attempts())) return;
    for (const auto& entry : fs::directory_iterator(attempts())) ADD_FAILURE() << "left: " << entry.path();
  }

  fs::path m_base;
  std::atomic<bool> m_cancel{false};
};

TEST_F(Formalize, AnswersFromStandardOutputOrTheAnswerFile) {
  // The blank lines and spaces around the answer test the trimming.
  const auto from_stdout = run(agent("ok:\n\n  The rewritten prompt.  \n\n"));
  ASSERT_TRUE(from_stdout.has_value()) << from_stdout.error().to_string();
  EXPECT_EQ(*from_stdout, "The rewritten prompt.");
  // The log holds the prompt file as the agent read it, so this compares the whole file, context
  // included.
  EXPECT_EQ(read_file(log()), compose("rough", Context::make("Proj", std::nullopt)));
  expect_no_attempt_folder();

  const auto from_file = run(agent("ok:from the file", {"--answer", "{answer}", "{prompt}"}));
  ASSERT_TRUE(from_file.has_value()) << from_file.error().to_string();
  EXPECT_EQ(*from_file, "from the file");
  expect_no_attempt_folder();
}

TEST_F(Formalize, Failures) {
  // 2500 characters, of which the error may keep the last 2000: the expected tail has no 'a' left.
  const std::string long_stderr = std::string(500, 'a') + std::string(2000, 'b');
  struct Case {
    std::string_view name;
    AgentProfile profile;
    std::string text;
    std::string kind;
    nlohmann::json data;
  };
  AgentProfile missing_program = agent("ok:x");
  missing_program.command = (m_base / "no-such-agent").string();
  AgentProfile undeclared = agent("ok:x");
  undeclared.one_shot.reset();
  // The long text is 32001 characters but 32002 bytes, and the reported length is the former. In
  // "missing answer" the arguments name "{answer}" while the agent prints to standard output, so
  // the output is not used instead. "huge answer" expects a null length because the size check
  // comes before any counting.
  const Case cases[] = {
      {"blank text", agent("ok:x"), " \n\t", "formalizeEmpty", nlohmann::json::object()},
      {"32001 characters", agent("ok:x"), std::string(32000, 'x') + "ñ", "formalizeTooLong",
       {{"length", 32001}, {"max", 32000}}},
      {"no oneShot", undeclared, "rough", "oneShotUndeclared", {{"profileId", "fake"}}},
      {"missing answer", agent("ok:on stdout", {"--note", "{answer}", "{prompt}"}), "rough", "formalizeNoAnswer",
       {{"reason", "missing"}, {"stderr", ""}}},
      {"blank answer", agent("blank"), "rough", "formalizeNoAnswer", {{"reason", "blank"}, {"stderr", ""}}},
      {"not text", agent("nonutf8"), "rough", "formalizeNoAnswer", {{"reason", "notText"}, {"stderr", ""}}},
      {"huge answer", agent("huge"), "rough", "formalizeAnswerTooLong", {{"length", nullptr}, {"max", 32000}}},
      {"exit 2", agent("fail:2:" + long_stderr), "rough", "formalizeFailed",
       {{"code", 2}, {"stderr", std::string(2000, 'b')}}},
      {"not started", missing_program, "rough", "formalizeNotStarted",
       {{"message", "No such file or directory (os error 2)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answered = run(c.profile, c.text);
    ASSERT_FALSE(answered.has_value());
    EXPECT_EQ(answered.error().kind(), c.kind);
    EXPECT_EQ(answered.error().data(), c.data);
    expect_no_attempt_folder();
  }
}

TEST_F(Formalize, TakesExactly32000Characters) {
  // 32000 characters in 32001 bytes, since ñ takes two: a limit counted in bytes would refuse it.
  const auto answered = run(agent("ok:fine"), std::string(31999, 'x') + "ñ");
  ASSERT_TRUE(answered.has_value()) << answered.error().to_string();
}

TEST_F(Formalize, AStopKillsTheWholeGroupPromptly) {
  // Written by the thread and read only after join(), so it needs no lock.
  std::expected<std::string, CoreError> answered = std::string();
  std::thread running([&] { answered = run(agent("sleep:30", {"--grandchild", "{prompt}"})); });
  // The grandchild is logged once the agent has started.
  std::string logged;
  // Waits up to 30 seconds, 3000 rounds of 10 ms, so that the stop arrives while a grandchild
  // exists.
  for (int i = 0; i < 3000 && logged.find("GRANDCHILD ") == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    logged = read_file(log());
  }
  const auto at = logged.find("GRANDCHILD ");
  if (at == std::string::npos) {
    // The thread must be joined before FAIL returns, because destroying a joinable std::thread
    // ends the program.
    m_cancel = true;
    running.join();
    FAIL() << "the agent did not start";
  }
  // "GRANDCHILD " is 11 characters long, and stoi stops at the first character after the digits.
  const pid_t grandchild = std::stoi(logged.substr(at + 11));
  const auto stopped_at = std::chrono::steady_clock::now();
  m_cancel = true;
  running.join();
  // The flag is polled about every 100 ms, so a second leaves room for the kill and the removal of
  // the folder.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 1s);
  ASSERT_FALSE(answered.has_value());
  EXPECT_EQ(answered.error().kind(), "formalizeStopped");
  // The run reaps only the agent itself, so the grandchild gets up to another second to disappear.
  for (int i = 0; i < 100 && alive(grandchild); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(alive(grandchild));
  expect_no_attempt_folder();
}

TEST_F(Formalize, TimesOut) {
  const auto started = std::chrono::steady_clock::now();
  const auto answered = run(agent("sleep:30"), "rough", 300ms);
  // Far below the 30 seconds the agent would sleep, so passing shows that it was not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_FALSE(answered.has_value());
  EXPECT_EQ(answered.error().kind(), "formalizeTimedOut");
  expect_no_attempt_folder();
}

TEST_F(Formalize, ClearsFoldersLeftByAnEarlierRun) {
  fs::create_directories(attempts() / "left-over" / "inner");
  // The temporary stream closes at the end of the statement, so the note is on disk before the
  // run.
  std::ofstream(attempts() / "note.txt") << "kept";
  ASSERT_TRUE(run(agent("ok:x")).has_value());
  EXPECT_FALSE(fs::exists(attempts() / "left-over"));
  EXPECT_TRUE(fs::exists(attempts() / "note.txt"));
}

}  // namespace
}  // namespace mq::agents::one_shot
