// The main thread's event loop as start-up sees it: the window shell (src/shell) or the headless
// loop, behind one interface.
#pragma once

#include "lib/dispatcher.h"
#include "lib/shell_port.h"

#include <functional>
#include <memory>

namespace mq::lib {

// The run events the exit clean-up acts on; a shell's other run events are not passed on.
enum class RunEvent { exit_requested, exit };

struct LoopHooks {
  // The single command handler: true when the request was taken (see Dispatcher::dispatch); on
  // false the loop rejects the request with not_found_text(name).
  std::function<bool(CommandRequest&)> dispatch;
  // Called once on the main thread, after the window exists and before events are served.
  std::function<void()> setup;
  // Called for the request to exit and then for the exit itself (so twice in every exit).
  std::function<void(RunEvent)> on_run_event;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // The port the core talks to the window through. Valid for the loop's life.
  [[nodiscard]] virtual ShellPort& port() = 0;
  // Creates the window, calls `hooks.setup` once and serves until the program ends; returns the
  // exit status. `exit_signal_fd` turns readable when SIGTERM or SIGINT arrived: the loop then
  // ends as on a close of the window (exit requested, then exit). Main thread.
  virtual int run(LoopHooks hooks, int exit_signal_fd) = 0;
};

using EventLoopFactory = std::function<std::unique_ptr<EventLoop>()>;

// A loop without a window: events are dropped, dialogs answer "cancelled", window operations do
// nothing; work posted with run_on_main runs on the loop's thread. Ends on SIGTERM/SIGINT.
[[nodiscard]] std::unique_ptr<EventLoop> make_headless_loop();

}  // namespace mq::lib
