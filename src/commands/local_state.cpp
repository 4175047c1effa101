// Command handlers of local state and diagnostics (languages, files, UI state, preferences, dialogs, diagnostics).
#include "commands/install.h"

namespace mq::commands {

void install_local_state(lib::CommandTable& /*table*/) {}

}  // namespace mq::commands
