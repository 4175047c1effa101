// Command handlers of the governance engine and model.
#include "commands/install.h"

#include "git/probes.h"
#include "governance/cache.h"
#include "governance/engine/runner.h"
#include "governance/engine/spec_levels.h"
#include "governance/model/model.h"
#include "util/result.h"

#include <string>

namespace mq::commands {
namespace {

lib::Result governance_model(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  if (!git::worktree::is_repo(root)) return std::unexpected(CoreError::root_missing_gone(root));
  MQ_ASSIGN_OR_RETURN(auto model, app.get<governance::Cache>().model(root));
  return governance::model::to_json(model);
}

lib::Result spec_levels(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto lang, args.optional<std::string>("lang"));
  MQ_ASSIGN_OR_RETURN(const auto levels, governance::engine::spec_levels(lang));
  return governance::engine::to_json(levels);
}

}  // namespace

void install_governance(lib::CommandTable& table) {
  table.task("engine_status", [](lib::App&, const lib::Args&) -> lib::Result {
    return governance::engine::to_json(governance::engine::status());
  });
  table.task("governance_model", governance_model);
  table.task("spec_levels", spec_levels);
}

}  // namespace mq::commands
