// Handlers for commands whose subsystem is not built yet.
#pragma once

#include "lib/command_table.h"

namespace mq::lib {

// Over the not-implemented defaults, installs handlers for the in-call commands whose arguments
// are fixed (session_start, session_write, session_resize, …): they take their arguments exactly
// as the real handlers will, so argument rejections already read as they will, and then answer
// `notImplemented`. Each is replaced when its subsystem installs its own handler.
void install_pending_commands(CommandTable& table);

}  // namespace mq::lib
