// The command table the program serves.
#pragma once

#include "lib/command_table.h"

#include <memory>

namespace mq::lib {

// Defined by the start-up wiring above the modules (src/app). Every command: the not-implemented defaults, the dispatcher's own `prompt_formalize_stop`, and
// the handlers each built subsystem installs (src/commands).
[[nodiscard]] std::unique_ptr<CommandTable> build_command_table();

}  // namespace mq::lib
