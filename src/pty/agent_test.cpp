// The pieces of an agent launch that need no terminal: the session folder, the resume arguments,
// the recorded conversation id and the history text of a typed request.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "agents/resume.h"
#include "pty/agent_input.h"
#include "pty/neighbours.h"
#include "pty/session_folder.h"
#include "threads/record_file.h"

namespace mq::pty::session {
namespace {

namespace stdfs = std::filesystem;
using agents::profile::ResumeStrategy;

// Checks folder choice, resume arguments, the recorded conversation id and record bookkeeping
// against real files in a throwaway home. The fixture points the home variable at that folder and
// puts the absent neighbours in place before and after each of its tests, since the neighbours are
// shared by the whole process and a replaced function would reach the next test. The
// resume-argument and history-text tables need no files and run without the fixture.
class AgentLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, which is why leftovers are removed first.
    m_home = stdfs::temp_directory_path() / ("mq-agent-launch-" + std::to_string(::getpid()));
    stdfs::remove_all(m_home);
    stdfs::create_directories(m_home / "developments");
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
    neighbours() = absent_neighbours();
  }
  void TearDown() override {
    neighbours() = absent_neighbours();
    stdfs::remove_all(m_home);
  }
  stdfs::path m_home;
};

TEST_F(AgentLaunch, SessionFolder) {
  using threads::model::Role;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before session_cwd reads it.
  std::ofstream(m_home / "developments" / "d1.json")
      << R"({"id":"d1","name":"D","roots":[{"repo":"a","worktree":"/w/d-governed","role":"governed","branch":"b"},)"
         R"({"repo":"g","worktree":"/w/d-governance","role":"governance","branch":"b"}]})";
  threads::model::Thread thread{.id = "t1",
                                .roots = {{.repo = "a", .worktree = "/w/own", .role = Role::governed},
                                          {.repo = "g", .worktree = "/w/own-gov", .role = Role::governance}}};
  // The governance root is chosen by its role, not its position: it stands second in the list.
  EXPECT_EQ(session_cwd(thread), stdfs::path("/w/own-gov"));
  // A readable development overrides the thread's own roots; the unknown id below falls back to
  // them.
  thread.development_id = "d1";
  EXPECT_EQ(session_cwd(thread), stdfs::path("/w/d-governance"));
  thread.development_id = "unknown";
  EXPECT_EQ(session_cwd(thread), stdfs::path("/w/own-gov"));
  // Role instructions outrank the roots: the answer is the folder that holds the file, so lead.md
  // gives /w/roles.
  neighbours().role_instructions = [](const threads::model::Thread&) -> std::optional<stdfs::path> {
    return stdfs::path("/w/roles/lead.md");
  };
  EXPECT_EQ(session_cwd(thread), stdfs::path("/w/roles"));
  neighbours() = absent_neighbours();
  const threads::model::Thread bare{.id = "t2"};
  EXPECT_EQ(session_cwd(bare).error().to_string(), "thread 't2 (it has no roots)' was not found");
}

TEST(ResumeArgs, FollowTheProfilesStrategy) {
  struct Case {
    std::string_view name;
    ResumeStrategy resume;
    std::optional<std::string> session_id;
    bool launched_before;
    std::vector<std::string> args;
  };
  const ResumeStrategy cwd{.kind = ResumeStrategy::Kind::cwd, .args = {"--continue"}};
  // The placeholder appears twice in one argument to show that replacement does not stop at the
  // first: with id abc it becomes abc:abc.
  const ResumeStrategy id{.kind = ResumeStrategy::Kind::id, .args = {"--resume", "{sessionId}:{sessionId}"}};
  // The strategies look at different inputs. The cwd kind goes by whether the folder was launched
  // before, so the id abc does not help in a new folder; the id kind goes by the recorded id, so
  // an earlier launch does not help without one.
  const Case cases[] = {
      {"none", {}, "abc", true, {}},
      {"cwd in a folder seen before", cwd, std::nullopt, true, {"--continue"}},
      {"cwd in a new folder", cwd, "abc", false, {}},
      {"id twice in one argument", id, "abc", false, {"--resume", "abc:abc"}},
      {"id without a recorded id", id, std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(agents::resume::launch_resume_args(c.resume, c.session_id, c.launched_before), c.args);
  }
}

TEST_F(AgentLaunch, RecordedSessionId) {
  agents::profile::AgentProfile profile{.id = "p", .session_id_file = "sid"};
  const auto write = [&](const std::string& bytes) { std::ofstream(m_home / "sid", std::ios::binary) << bytes; };
  // A file that is absent, empty or all whitespace gives the same answer: no id.
  EXPECT_EQ(agents::resume::recorded_session_id(profile, m_home), std::nullopt);
  write("");
  EXPECT_EQ(agents::resume::recorded_session_id(profile, m_home), std::nullopt);
  write(" \n\t");
  EXPECT_EQ(agents::resume::recorded_session_id(profile, m_home), std::nullopt);
  // The size limit counts the raw bytes: 4095 letters and a newline make 4096, which is accepted
  // and then trimmed to 4095. The 4097 bytes below are refused whole, not cut.
  write(std::string(4095, 'a') + "\n");
  EXPECT_EQ(agents::resume::recorded_session_id(profile, m_home), std::string(4095, 'a'));
  write(std::string(4097, 'a'));
  EXPECT_EQ(agents::resume::recorded_session_id(profile, m_home), std::nullopt);
  profile.session_id_file = "../sid";
  EXPECT_EQ(agents::resume::recorded_session_id(profile, m_home / "developments"), std::nullopt);
}

TEST(HistoryText, DropsTheFinalCrAndThePasteMarkers) {
  struct Case {
    std::string_view typed;
    std::string_view recorded;
  };
  // One final CR goes first, so hola with two keeps one. The paste markers are then dropped as a
  // pair, when the text both begins and ends with them; a lone marker stays as typed.
  const Case cases[] = {
      {"hola\r", "hola"},
      {"hola\r\r", "hola\r"},
      {"\x1b[200~\x1b[201~\r", ""},          // 12 bytes once the CR is gone: both markers go
      {"\x1b[200~ab\x1b[201~", "ab"},
      {"\x1b[200~hello", "\x1b[200~hello"},  // 11 bytes: kept
      {"hello\x1b[201~", "hello\x1b[201~"},  // one marker only
      {"\x1b[200~line\nmore\x1b[201~\r", "line\nmore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(history_text(c.typed), c.recorded);
  }
}

TEST_F(AgentLaunch, StartBookkeepingOfRecords) {
  const auto folder = m_home / "threads";
  stdfs::create_directories(folder);
  // The day of createdAt is taken from the id after its first letter, so ids must be one letter
  // and one digit from 1 to 9.
  const auto record = [&](const std::string& id, const std::string& more) {
    std::ofstream(folder / (id + ".json")) << R"({"id":")" + id +
                                                   R"(","name":"n","roots":[],"agentProfileId":"p","createdAt":"2026-01-0)" +
                                                   id.substr(1) + R"(T00:00:00Z")" + more + "}";
  };
  record("t1", R"(,"state":"progress")");
  record("t2", R"(,"state":"done","startedAt":"2026-01-01T00:00:00Z")");
  EXPECT_EQ(stop_progress_records(folder), std::vector<std::string>{"t1"});
  EXPECT_EQ(thread_record(folder, "t1")->state, threads::model::ThreadState::stopped);
  EXPECT_EQ(thread_record(folder, "t2")->state, threads::model::ThreadState::done);
  // The first pass rewrote t1 as stopped, so a second one finds nothing in progress.
  EXPECT_TRUE(stop_progress_records(folder).empty());

  // The three answers in turn: t1 had no start time and gets one, then already has it, and t9 has
  // no record to mark.
  EXPECT_EQ(mark_started_in(folder, "t1"), StartMark::started_now);
  EXPECT_TRUE(thread_record(folder, "t1")->started_at.has_value());
  EXPECT_EQ(mark_started_in(folder, "t1"), StartMark::started_before);
  EXPECT_EQ(mark_started_in(folder, "t9"), StartMark::nothing_done);
}

}  // namespace
}  // namespace mq::pty::session
