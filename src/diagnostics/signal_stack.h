// Alternate signal stacks, so that a stack overflow still reaches the fatal-signal record: a
// handler cannot run on the exhausted stack.
#pragma once

#include <cstddef>

namespace mq::diagnostics {

// The size of every alternate stack, the installing thread's included.
constexpr std::size_t signal_stack_bytes = 64 * 1024;

// Gives the calling thread an alternate signal stack of its own, freed when the thread ends.
// Long-lived threads (pool workers, watchers, writers) call it first. Does nothing when the
// thread has one already.
void use_signal_stack_on_this_thread();

}  // namespace mq::diagnostics
