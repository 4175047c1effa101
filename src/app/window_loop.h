// The window shell as the event loop of start-up.
#pragma once

#include "lib/event_loop.h"

#include <memory>

namespace mq::app {

// The GTK window (src/shell) behind lib::EventLoop. `argc` and `argv` outlive the loop; GTK reads
// its own options from them and "--automation" lets WebKitWebDriver drive the window.
[[nodiscard]] std::unique_ptr<lib::EventLoop> make_window_loop(int& argc, char**& argv);

}  // namespace mq::app
