// Command handlers of agent sessions (sessions, terminals, consoles, request history, prompt formalizing).
#include "commands/install.h"

namespace mq::commands {

void install_sessions(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
