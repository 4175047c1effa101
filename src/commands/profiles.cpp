// Command handlers of agent profiles.
#include "commands/install.h"

namespace mq::commands {

void install_profiles(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
