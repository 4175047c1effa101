// The fixture of the thread governance command tests.
#include "commands/governance_thread_fixture.h"

#include <cstdlib>

namespace mq::commands::testing {

GovernedHome::GovernedHome() {
  if (const char* home = std::getenv("QUILLARET_HOME")) m_saved_home = home;
  ::setenv("QUILLARET_HOME", m_home.path().c_str(), 1);
}

GovernedHome::~GovernedHome() {
  if (m_saved_home) {
    ::setenv("QUILLARET_HOME", m_saved_home->c_str(), 1);
  } else {
    ::unsetenv("QUILLARET_HOME");
  }
}

void GovernedHome::thread(const std::string& id, const std::optional<std::string>& development) {
  const std::string in = development ? R"("developmentId":")" + *development + R"(",)" : "";
  write_file(m_home.path() / "threads" / (id + ".json"),
             R"({"id":")" + id + R"(","name":")" + id + R"(","roots":[],"agentProfileId":"p",)" + in +
                 R"("createdAt":"2026-12-16T10:00:00Z"})");
}

void GovernedHome::development(const std::string& id, const std::filesystem::path& worktree,
                               const std::string& branch, const std::string& more) {
  write_file(m_home.path() / "developments" / (id + ".json"),
             R"({"id":")" + id + R"(","name":"n",)" + more + R"("roots":[)" +
                 R"({"repo":"/code","worktree":"/code-wt","role":"governed","branch":"b"},)" +
                 R"({"repo":"/gov","worktree":")" + worktree.string() + R"(","role":"governance","branch":")" +
                 branch + R"("}]})");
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
