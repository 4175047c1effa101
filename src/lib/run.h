// Start-up of the desktop program: prepare the process, register the shared state, install the
// dispatcher and hand the main thread to the event loop.
#pragma once

#include "lib/event_loop.h"
#include "lib/setup.h"

#include <filesystem>

namespace mq::lib {

struct RunOptions {
  // Makes the main thread's event loop (the window shell, or the headless loop).
  EventLoopFactory make_loop;
  // The folder of the resources shipped beside the program; empty: the executable's folder.
  std::filesystem::path resource_dir;
  SetupServices services = default_setup_services();
};

// Runs the program until it ends, then ends the process with the loop's exit status; never
// returns. Main thread.
[[noreturn]] void run(RunOptions options);

}  // namespace mq::lib
