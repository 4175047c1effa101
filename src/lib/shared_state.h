// The registration of the eighteen pieces of shared state at start-up.
#pragma once

#include "lib/state_container.h"

namespace mq::lib {

// Registers the eighteen pieces in their fixed order: session registry, run registry (loaded from
// runs.json), task launches, shell registry, thread registry, work facts, watched roots,
// governance cache, deletions in progress, watched tasks, waiting watches, project registry,
// delete queue, orphan removals in progress, delivery state (loaded from delivery.json), request
// history store, prompt formalizing, watched languages. The two loaders warn about their own file
// problems and never fail. Also plugs in, once per process, what lower modules ask of higher ones
// (whether a session is live, the task delivery's part in a session). Main thread, once, before
// anything looks a piece up. Defined by the start-up wiring above the modules (src/app), which
// alone names them all.
void register_shared_state(StateContainer& state);

}  // namespace mq::lib
