// Command handlers of the worker, the coordination server and publication.
#include "commands/install.h"

namespace mq::commands {

void install_publication(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
