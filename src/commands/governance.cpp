// Command handlers of the governance engine and model.
#include "commands/install.h"

#include "governance/engine/runner.h"

namespace mq::commands {

void install_governance(lib::CommandTable& table) {
  table.task("engine_status", [](lib::App&, const lib::Args&) -> lib::Result {
    return governance::engine::to_json(governance::engine::status());
  });
}

}  // namespace mq::commands
