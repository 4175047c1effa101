// The delivery hooks a session calls, doing nothing until start-up plugs the delivery in.
#include "pty/delivery_hooks.h"

namespace mq::pty {

DeliveryHooks& delivery_hooks() {
  static DeliveryHooks in_use{
      .on_session_start = [](lib::App&, std::string_view) {},
      .handoff_on_session_start = [](lib::App&, std::string_view, std::string) {},
      .on_real_input = [](lib::App&, std::string_view) {},
  };
  return in_use;
}

}  // namespace mq::pty
