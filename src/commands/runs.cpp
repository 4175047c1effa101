// Command handlers of runs and chains.
#include "commands/install.h"

namespace mq::commands {

void install_runs(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
