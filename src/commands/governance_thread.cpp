// Command handlers of the governance services of one thread: its engine record, its pending
// tasks, the refresh of its governance worktree, and the two ways a governance task ends.
#include "commands/install.h"

#include "governance/engines/record.h"
#include "util/result.h"

#include <string>

namespace mq::commands {
namespace {

lib::Result thread_engine(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto record, governance::engines::thread_engine(thread_id));
  if (!record) return {};
  return governance::engines::to_json(*record);
}

}  // namespace

void install_governance_threads(lib::CommandTable& table) {
  table.task("thread_engine", thread_engine);
}

}  // namespace mq::commands
