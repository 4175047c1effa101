// Stand-in types for the pieces of shared state whose subsystems are not built yet.
//
// Each type below carries the name the owning subsystem will give it and only the operations that
// start-up and the exit clean-up call, doing nothing. When a subsystem lands, it deletes its type
// here and lib/shared_state.h includes the real header instead; nothing else in src/lib changes.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/core_error.h"



namespace mq::worktrees::orphans {
struct Removing {};
}  // namespace mq::worktrees::orphans
