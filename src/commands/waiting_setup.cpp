// Command handlers of the waiting setup: checking and installing an agent's waiting hooks.
#include "commands/install.h"

#include "agents/store.h"
#include "agents/waiting_setup.h"
#include "paths/paths.h"
#include "util/result.h"

namespace mq::commands {
namespace {

using agents::profile::AgentProfile;
using lib::App;
using lib::Args;
using lib::Result;

std::expected<std::filesystem::path, CoreError> user_home() {
  auto home = paths::user_home();
  if (!home) return std::unexpected(CoreError::no_home_dir());
  return *home;
}

Result waiting_setup_check(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto profile, args.required<AgentProfile>("profile"));
  MQ_ASSIGN_OR_RETURN(const auto home, user_home());
  return nlohmann::ordered_json(agents::waiting_setup::check(profile, home));
}

Result waiting_setup_repair(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto profile, args.required<AgentProfile>("profile"));
  MQ_ASSIGN_OR_RETURN(const auto home, user_home());
  MQ_ASSIGN_OR_RETURN(const auto repaired, agents::waiting_setup::repair(profile, home));
  MQ_ASSIGN_OR_RETURN(const auto engine_home, paths::quillaret_home());
  // The steps already written stay when the save fails: they are what the user asked for.
  MQ_ASSIGN_OR_RETURN(const auto saved, agents::store::save(engine_home / "agents", repaired.first));
  return nlohmann::ordered_json{{"profile", agents::profile::to_json(saved)}, {"status", repaired.second}};
}

}  // namespace

void install_waiting_setup(lib::CommandTable& table) {
  table.task("waiting_setup_check", waiting_setup_check);
  table.task("waiting_setup_repair", waiting_setup_repair);
}

}  // namespace mq::commands
