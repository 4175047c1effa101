// Command handlers of threads.
#include "commands/install.h"

namespace mq::commands {

void install_threads(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
