// The agent's command line and session environment.
#include "pty/agent_launch.h"

#include <system_error>

#include "developments/briefing.h"
#include "governance/engines/resolve.h"
#include "projects/machine.h"
#include "pty/derive.h"
#include "pty/neighbours.h"
#include "tasks/lookups.h"
#include "tasks/store.h"

namespace mq::pty::session {
namespace {

// The root of the first project whose state lists the thread; empty when none does or the
// states cannot be read.
std::string project_of(std::string_view thread_id) {
  auto states = projects::machine::load_all();
  if (!states) return {};
  for (const auto& state : *states) {
    for (const auto& id : state.thread_ids) {
      if (id == thread_id) return state.root;
    }
  }
  return {};
}

// Follows the chain from thread to development to task, and a missing link anywhere means no task.
// The app-wide task store is looked up only once a development is known.
std::optional<std::uint64_t> task_of_thread(std::string_view thread_id) {
  const auto development = development_of_thread(thread_id);
  if (!development) return std::nullopt;
  const auto general = tasks::app_path();
  if (!general) return std::nullopt;
  return tasks::task_of_development(*general, *development);
}

}  // namespace

Env agent_env(std::string_view thread_id, const agents::profile::AgentProfile& profile,
              const std::optional<std::filesystem::path>& briefing) {
  Env env;
  // The profile's variables go in first. The list is not searched for duplicates, so if a profile
  // sets MORVAQUENTIS_TASK itself, its pair stays ahead of the one added below.
  if (profile.env) {
    for (const auto& [name, value] : *profile.env) env.emplace_back(name, value);
  }
  if (auto tasks = tasks::path_for(thread_id)) env.emplace_back("MORVAQUENTIS_TASKS", tasks->string());
  if (auto general = tasks::app_path()) env.emplace_back("MORVAQUENTIS_TASKS_APP", general->string());
  // Added even when no project lists the thread, then with an empty value; the task variables
  // around it are left out when they have nothing to say.
  env.emplace_back("MORVAQUENTIS_PROJECT", project_of(thread_id));
  if (auto task = task_of_thread(thread_id)) env.emplace_back("MORVAQUENTIS_TASK", std::to_string(*task));
  if (auto variable = neighbours().briefing_launch_env(profile, briefing)) env.push_back(std::move(*variable));
  return env;
}

std::vector<std::string> agent_args(const agents::profile::AgentProfile& profile,
                                    const std::vector<std::string>& resume_args,
                                    const std::optional<std::filesystem::path>& briefing) {
  // Works on a copy, as the profile is shared and const. The order is fixed: profile arguments,
  // then resume, then briefing, so {"a"}, {"b"} and {"c"} give a b c.
  std::vector<std::string> args = profile.args;
  args.insert(args.end(), resume_args.begin(), resume_args.end());
  const auto briefed = neighbours().briefing_launch_args(profile, briefing);
  args.insert(args.end(), briefed.begin(), briefed.end());
  return args;
}

std::expected<std::unique_ptr<PtySession>, CoreError> spawn_with_resume(
    std::string_view thread_id, const agents::profile::AgentProfile& profile, const std::filesystem::path& folder,
    const std::vector<std::string>& resume_args, const std::optional<std::filesystem::path>& briefing,
    std::uint16_t cols, std::uint16_t rows, SessionSink sink) {
  auto args = agent_args(profile, resume_args, briefing);
  // Done before the environment is built and the program started, so the agent begins with the
  // thread's task identifiers already derived.
  derive_identifiers(thread_id);
  auto env = agent_env(thread_id, profile, briefing);
  // Has to come before the spawn, which moves env away. The launch is therefore recorded even if
  // starting the program then fails.
  governance::engines::record_at_launch(std::string(thread_id), profile.id, env);
  return PtySession::spawn_program(SpawnRequest{.id = std::string(thread_id),
                                                .program = profile.command,
                                                .args = std::move(args),
                                                .env = std::move(env),
                                                .env_remove = {},
                                                .cwd = folder,
                                                .cols = cols,
                                                .rows = rows,
                                                .sink = std::move(sink),
                                                .answer_cursor = false});
}

std::optional<std::filesystem::path> existing_briefing(std::string_view thread_id) {
  auto path = briefing::path_for(thread_id);
  if (!path) return std::nullopt;
  std::error_code error;
  // The error_code overload does not throw: a briefing that is missing, is a folder or cannot be
  // examined counts as none, so a caller that gets a path knows a regular file was there at this
  // moment.
  if (!std::filesystem::is_regular_file(*path, error)) return std::nullopt;
  return std::move(*path);
}

}  // namespace mq::pty::session
