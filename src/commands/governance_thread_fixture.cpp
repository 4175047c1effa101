// The fixture of the thread governance command tests.
#include "commands/governance_thread_fixture.h"

#include <cstdlib>

namespace mq::commands::testing {

// Builds the folders, records and repositories that the thread governance tests run on.
// GovernedHome points QUILLARET_HOME at a temporary folder and puts the old value back at the end;
// GovernedWorkspace adds a bare origin, a main checkout and the thread's worktree, then writes the
// records d1 and t1 that refer to them. Tests change this world through the helpers and send
// commands through call. Environment variables belong to the whole process, so two of these
// fixtures must not be alive at once.
GovernedHome::GovernedHome() {
  // The value is copied before setenv, which may invalidate the pointer from getenv. A variable
  // that was not set leaves the optional empty.
  if (const char* home = std::getenv("QUILLARET_HOME")) m_saved_home = home;
  ::setenv("QUILLARET_HOME", m_home.path().c_str(), 1);
}

GovernedHome::~GovernedHome() {
  ::unsetenv("MQ_GH_LOG");
  ::unsetenv("MQ_GH_MODE");
  // An unset variable and one set to an empty string are kept apart: the first is removed again,
  // the second restored as empty.
  if (m_saved_home) {
    ::setenv("QUILLARET_HOME", m_saved_home->c_str(), 1);
  } else {
    ::unsetenv("QUILLARET_HOME");
  }
}

void GovernedHome::thread(const std::string& id, const std::optional<std::string>& development) {
  // The fragment carries its own trailing comma, so leaving out the development drops the whole
  // key and the JSON stays valid.
  const std::string in = development ? R"("developmentId":")" + *development + R"(",)" : "";
  write_file(m_home.path() / "threads" / (id + ".json"),
             R"({"id":")" + id + R"(","name":")" + id + R"(","roots":[],"agentProfileId":"p",)" + in +
                 R"("createdAt":"2026-12-16T10:00:00Z"})");
}

// The governed root comes first and the governance root second, so code that simply takes the
// first root gets the wrong one. The `more` text lands before "roots" and must end in a comma
// unless it is empty.
void GovernedHome::development(const std::string& id, const std::filesystem::path& worktree,
                               const std::string& branch, const std::string& more) {
  write_file(m_home.path() / "developments" / (id + ".json"),
             R"({"id":")" + id + R"(","name":"n",)" + more + R"("roots":[)" +
                 R"({"repo":"/code","worktree":"/code-wt","role":"governed","branch":"b"},)" +
                 R"({"repo":"/gov","worktree":")" + worktree.string() + R"(","role":"governance","branch":")" +
                 branch + R"("}]})");
}

// The order matters: the bare origin must exist before the push, and main needs a commit before a
// worktree can branch from it.
GovernedWorkspace::GovernedWorkspace(const std::string& branch) {
  m_origin = m_workspace.path() / "origin.git";
  m_main = m_workspace.path() / "gov";
  m_tree = m_workspace.path() / ".worktrees" / "gov" / "t1";
  git_ok(m_workspace.path(), {"init", "-q", "--bare", "-b", "main", m_origin.string()});
  git_ok(m_workspace.path(), {"init", "-q", "-b", "main", m_main.string()});
  write_file(m_main / "README.md", "governance\n");
  git_ok(m_main, {"add", "-A"});
  git_ok(m_main, {"commit", "-q", "-m", "start"});
  git_ok(m_main, {"remote", "add", "origin", m_origin.string()});
  git_ok(m_main, {"push", "-q", "-u", "origin", "main"});
  git_ok(m_main, {"worktree", "add", "-q", "-b", branch, m_tree.string(), "main"});
  development("d1", m_tree, branch);
  thread("t1", "d1");
  ::setenv("MQ_GH_LOG", (m_home.path() / "gh.log").c_str(), 1);
}

// The worktree shares the main checkout's repository, so it can merge main without fetching. The
// merge is fast-forward only and fails once the thread's branch has a commit of its own that main
// lacks.
void GovernedWorkspace::publish_state(const std::string& state_json) {
  governance::testing::write_state(m_main, state_json);
  git_ok(m_main, {"add", "-A"});
  git_ok(m_main, {"commit", "-q", "-m", "state"});
  git_ok(m_main, {"push", "-q", "origin", "main"});
  git_ok(m_tree, {"merge", "-q", "--ff-only", "main"});
}

void GovernedWorkspace::commit_on_origin(const std::string& file, const std::string& content,
                                         const std::string& branch) {
  // One clone per branch name, such as other-main, is made on first use and kept for later calls.
  const auto clone = m_workspace.path() / ("other-" + branch);
  if (!std::filesystem::exists(clone)) git_ok(m_workspace.path(), {"clone", "-q", m_origin.string(), clone.string()});
  git_ok(clone, {"fetch", "-q", "origin"});
  // Resets the local branch to the tip just fetched, so the push works even when origin has moved
  // since the last call. The main checkout and the worktree learn of the commit only when they
  // fetch.
  git_ok(clone, {"checkout", "-q", "-B", branch, "origin/" + branch});
  write_file(clone / file, content);
  git_ok(clone, {"add", "-A"});
  git_ok(clone, {"commit", "-q", "-m", "news on " + branch});
  git_ok(clone, {"push", "-q", "origin", branch});
}

void GovernedWorkspace::record_engine(const std::optional<std::string>& version) {
  const std::string engine = std::string(MQ_SOURCE_DIR) + "/tests/standins/quillaret";
  // Always written for t1. The version is quoted when given, as in "0.25.0", and a bare null
  // otherwise.
  write_file(m_home.path() / "ui-state" / "engines" / "t1.json",
             R"({"threadId":"t1","resolvedAt":"2026-12-16T10:00:00Z","environment":{"profile":"p","pathSource":"inherited"},)"
             R"("outcome":"resolved","path":")" + engine + R"(","version":)" +
                 (version ? "\"" + *version + "\"" : std::string("null")) + "}");
}

void GovernedWorkspace::gh(const std::string& mode) { ::setenv("MQ_GH_MODE", mode.c_str(), 1); }

std::size_t GovernedWorkspace::gh_calls() const {
  std::size_t count = 0;
  const std::string log = read_file(m_home.path() / "gh.log");
  // Each newline counts as one call, so a last line without its newline is not counted.
  for (char c : log) count += c == '\n' ? 1 : 0;
  return count;
}

// Strips all trailing newlines, so that a commit id, for example, can be compared directly.
std::string GovernedWorkspace::git_out(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  std::string out = git_ok(folder, args);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string GovernedHome::call(std::string_view name, const std::string& arguments) {
  const auto answered = m_app.dispatch(name, arguments);
  return (answered.resolved ? "ok " : "err ") + answered.json;
}

std::size_t GovernedHome::events_named(std::string_view name) {
  std::size_t count = 0;
  for (const auto& event : m_app.shell().events()) count += event.event == name ? 1 : 0;
  return count;
}

}  // namespace mq::commands::testing
