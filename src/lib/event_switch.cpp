// The session events switch.
#include "lib/event_switch.h"

#include <mutex>

namespace mq::lib::events {

// Keeps one process-wide lock and flag: turning the switch takes the lock exclusively, so it waits
// for shared holders to finish first.
std::shared_mutex& switch_lock() {
  static std::shared_mutex lock;
  return lock;
}

bool& switch_on() {
  static bool on = true;
  return on;
}

void turn_off() {
  std::unique_lock guard(switch_lock());
  switch_on() = false;
}

void turn_on() {
  std::unique_lock guard(switch_lock());
  switch_on() = true;
}

}  // namespace mq::lib::events
