// Command handlers of tasks and delivery.
#include "commands/install.h"

namespace mq::commands {

void install_tasks(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
