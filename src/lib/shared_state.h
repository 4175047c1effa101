// The eighteen pieces of shared state and their registration at start-up.
#pragma once

#include "agents/waiting.h"
#include "delivery/state.h"
#include "delivery/watch.h"
#include "developments/delete_queue.h"
#include "developments/destroy.h"
#include "git/repo_watch.h"
#include "governance/cache.h"
#include "languages/watch.h"
#include "lib/formalizing.h"
#include "lib/state_container.h"
#include "projects/registry.h"
#include "pty/registry.h"
#include "pty/shell.h"
#include "request_history/store.h"
#include "runs/registry.h"
#include "threads/registry.h"
#include "threads/work_facts.h"
#include "worktrees/removal.h"

namespace mq::lib {

// Registers the eighteen pieces in their fixed order: session registry, run registry (loaded from
// runs.json), task launches, shell registry, thread registry, work facts, watched roots,
// governance cache, deletions in progress, watched tasks, waiting watches, project registry,
// delete queue, orphan removals in progress, delivery state (loaded from delivery.json), request
// history store, prompt formalizing, watched languages. The two loaders warn about their own file
// problems and never fail. Main thread, once, before anything looks a piece up.
void register_shared_state(StateContainer& state);

}  // namespace mq::lib
