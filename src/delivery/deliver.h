// Typing a listening thread's pending tasks, and a handoff text, into its live agent session.
#pragma once

#include <string>
#include <string_view>

#include "lib/app.h"

namespace mq::tasks::delivery {

// Emits delivery_changed for the thread; a failure is warned. Never fails.
void announce_delivery(lib::App& app, std::string_view thread_id);

// Types the thread's pending tasks one after another (the text, 250 ms, then CR alone) while the
// thread listens, is not being deleted, has a live session and has not halted, recording each in
// the delivery state, the request history and session_delivered. Holds the thread's typing lock
// for the whole loop and reads the register once it has it, so a second trigger types nothing
// twice. Every failure is warned. Blocks its caller.
void deliver_pending(lib::App& app, std::string_view thread_id);

// deliver_pending on a detached thread of its own; returns at once.
void deliver_on_session_start(lib::App& app, std::string_view thread_id);

// The body of the handoff delivery: after 250 ms the text between the bracketed-paste markers
// (filtered of controls), after 250 ms more the CR alone, under the thread's typing lock.
void deliver_handoff(lib::App& app, std::string_view thread_id, std::string_view text);
// deliver_handoff on a detached thread of its own; a thread that cannot start is warned.
void deliver_handoff_on_session_start(lib::App& app, std::string_view thread_id, std::string text);

}  // namespace mq::tasks::delivery
