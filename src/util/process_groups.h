// The process groups of children started as group leaders (pseudo-terminal children, one-shot
// agents, runs) that may still be alive, process-wide, so that no child and nothing it left behind
// outlives the window.
#pragma once

#include <chrono>
#include <cstddef>

#include <sys/types.h>

namespace mq::util::process_groups {

// A child started as the leader of group `pgid`. Any thread.
void add(pid_t pgid);
// Its leader has been reaped: the group leaves the set unless something of it still runs.
void leader_reaped(pid_t pgid);
// The groups in the set that still have a member.
[[nodiscard]] std::size_t live();
// At exit: gives the groups still alive up to `grace` (checked every 20 ms), then SIGKILLs the
// rest. Safe to run twice.
void end_leftovers(std::chrono::milliseconds grace);

}  // namespace mq::util::process_groups
