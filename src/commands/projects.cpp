// Command handlers of projects.
#include "commands/install.h"

namespace mq::commands {

void install_projects(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
