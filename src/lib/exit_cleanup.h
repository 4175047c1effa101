// The clean-up run on the request to exit and again at the exit itself.
#pragma once

#include "lib/app.h"

namespace mq::lib {

// Shuts down every agent session, run and shell, gives thread deletions under way up to 5 s
// (checked every 20 ms), clears the waiting and working watches, gives pseudo-terminal process
// groups still alive 0.5 s before killing them, and turns session events off. Takes one registry
// lock at a time. Safe to run twice: the second pass finds the registries empty and only waits for what is
// still in flight. Main thread. Defined by the start-up wiring above the modules (src/app).
void exit_cleanup(App& app);

}  // namespace mq::lib
