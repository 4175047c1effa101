// Command handlers of runs and chains.
#include "commands/install.h"

#include <optional>
#include <string>

#include "commands/repo_commands.h"
#include "runs/registry.h"
#include "util/result.h"

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;
using runs::registry::RunRegistry;

Result done(std::expected<void, CoreError> result) {
  if (!result) return std::unexpected(std::move(result).error());
  return {};
}

Result commands_load(App&, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto path, commands_path());
  MQ_ASSIGN_OR_RETURN(auto list, load_from(path));
  return nlohmann::ordered_json(list);
}

Result commands_save(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(auto entry, args.required<RepoCommands>("entry"));
  MQ_ASSIGN_OR_RETURN(auto list, save(std::move(entry)));
  return nlohmann::ordered_json(list);
}

Result runs_list(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.optional<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(auto runs, app.get<RunRegistry>().list(thread_id));
  return nlohmann::ordered_json(runs);
}

Result run_interrupt(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto kind, args.required<RunKind>("kind"));
  return done(app.get<RunRegistry>().interrupt(thread_id, kind));
}

Result run_kill(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto kind, args.required<RunKind>("kind"));
  return done(app.get<RunRegistry>().kill(thread_id, kind));
}

}  // namespace

void install_runs(lib::CommandTable& table) {
  table.task("commands_load", commands_load);
  table.task("commands_save", commands_save);
  table.task("runs_list", runs_list);
  table.task("run_interrupt", run_interrupt);
  table.task("run_kill", run_kill);
}

}  // namespace mq::commands
