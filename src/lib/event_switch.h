// The switch that session sinks emit through. Session threads are detached and may report after
// the window is gone, so the exit clean-up turns the switch off, and a sink never touches the
// application once it is off.
#pragma once

#include <shared_mutex>

namespace mq::lib::events {

[[nodiscard]] std::shared_mutex& switch_lock();
// Guarded by switch_lock().
[[nodiscard]] bool& switch_on();

// Runs `emit` unless the switch is off; the switch cannot turn off while it runs. Any thread.
template <class F>
void run_if_on(F&& emit) {
  std::shared_lock guard(switch_lock());
  if (switch_on()) emit();
}

// Turns session events off, waiting for the sinks running now. Safe to call twice.
void turn_off();
// Turns them back on (tests that go on after an exit clean-up).
void turn_on();

}  // namespace mq::lib::events
