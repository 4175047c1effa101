// Command handlers of git integration.
#include "commands/install.h"

namespace mq::commands {

void install_git(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
