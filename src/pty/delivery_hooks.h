// What a session tells the task delivery. The delivery sits above the sessions (it types tasks
// into them), so start-up plugs in its functions; until then a session tells nobody.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lib/app.h"

namespace mq::pty {

struct DeliveryHooks {
  // A session started or restarted: the thread's pending tasks may be delivered.
  std::function<void(lib::App&, std::string_view thread_id)> on_session_start;
  // A restart with another profile composed a handoff: it is typed once the session is ready.
  std::function<void(lib::App&, std::string_view thread_id, std::string text)> handoff_on_session_start;
  // A real input reached the session: the delivery counts it as the user's gesture.
  std::function<void(lib::App&, std::string_view thread_id)> on_real_input;
};

// The functions in use; set up before the first command runs. Any thread may call them.
[[nodiscard]] DeliveryHooks& delivery_hooks();

}  // namespace mq::pty
