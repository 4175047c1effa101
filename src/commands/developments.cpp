// Command handlers of developments and worktrees.
#include "commands/install.h"

namespace mq::commands {

void install_developments(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
