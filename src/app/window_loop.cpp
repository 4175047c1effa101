// Adapts the window shell's callbacks to start-up's event-loop hooks.
#include "app/window_loop.h"

#include "diagnostics/diagnostics.h"
#include "lib/dispatcher.h"
#include "shell/context.h"
#include "shell/window_shell.h"

namespace mq::app {
namespace {

// Sits between the window shell and start-up: run() stores the hooks, gives the shell callbacks
// that forward to them, then hands over control until the shell's loop ends. The callbacks capture
// this, so the object has to outlive the shell's use of them. argc, argv and the shell are held by
// reference and are not owned here.
class WindowLoop final : public lib::EventLoop {
 public:
  WindowLoop(int& argc, char**& argv)
      : m_argc(argc), m_argv(argv), m_shell(shell::WindowShell::create()) {}

  lib::ShellPort& port() override { return m_shell; }

  int run(lib::LoopHooks hooks, int exit_signal_fd) override {
    m_hooks = std::move(hooks);
    m_shell.configure({
        .automation = shell::has_flag(m_argc, m_argv, "--automation"),
        .on_command = [this](shell::CommandRequest& request) { return on_command(request); },
        .on_setup = [this](lib::ShellPort&) { m_hooks.setup(); },
        .on_run_event =
            [this](shell::RunEvent event) {
              // A shell event other than exit_requested reaches the hooks as exit.
              m_hooks.on_run_event(event == shell::RunEvent::exit_requested
                                       ? lib::RunEvent::exit_requested
                                       : lib::RunEvent::exit);
            },
        .exit_signal_fd = exit_signal_fd,
    });
    if (auto ran = m_shell.run(shell::generate_app_context(), m_argc, m_argv); !ran) {
      diagnostics::fatal("failed to start morvaquentis: " + ran.error());
    }
    return 0;
  }

 private:
  bool on_command(shell::CommandRequest& request) {
    lib::CommandRequest taken{.name = std::move(request.name),
                              .responder = std::move(request.responder)};
    if (auto value = lib::arguments_from_text(request.arguments)) {
      taken.arguments = std::move(*value);
    } else {
      // Unreadable arguments do not stop the dispatch; the error text travels in the command in
      // place of a value.
      taken.unreadable_arguments = std::move(value.error());
    }
    if (m_hooks.dispatch(taken)) return true;
    // A false result leaves the command with the shell, so the name and responder moved out above
    // go back; the arguments were never moved.
    request.name = std::move(taken.name);
    request.responder = std::move(taken.responder);
    return false;
  }

  int& m_argc;
  char**& m_argv;
  shell::WindowShell& m_shell;
  lib::LoopHooks m_hooks;
};

}  // namespace

std::unique_ptr<lib::EventLoop> make_window_loop(int& argc, char**& argv) {
  return std::make_unique<WindowLoop>(argc, argv);
}

}  // namespace mq::app
