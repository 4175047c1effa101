// Command handlers of the governance engine and model.
#include "commands/install.h"

namespace mq::commands {

void install_governance(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
