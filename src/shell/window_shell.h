// The desktop window: one undecorated GTK window holding the web view that shows the embedded
// page, and the ShellPort through which the native side reaches it. No GTK in this header.
#pragma once

#include "lib/shell_port.h"
#include "shell/context.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace mq::shell {

// One command request from the page, handed to the command handler on the main thread.
struct CommandRequest {
  std::string name;
  std::string arguments;  // JSON text, as the page sent it
  std::unique_ptr<lib::Responder> responder;
};

// Takes the request (moving the responder out) and returns true when `name` is a command;
// returns false and leaves the responder in place otherwise, and the shell answers
// "Command {name} not found". Called on the main thread; must not throw.
using CommandHandler = std::function<bool(CommandRequest&)>;

// The two run events the exit clean-up acts on, in this order: the request to exit (the window
// is going away, or SIGTERM/SIGINT arrived) and the exit itself (the loop has ended).
enum class RunEvent { exit_requested, exit };

struct ShellOptions {
  bool automation = false;  // let WebKitWebDriver drive the window (opens an inspector port)
  CommandHandler on_command;
  std::function<void(lib::ShellPort&)> on_setup;  // once, when the loop starts, window shown
  std::function<void(RunEvent)> on_run_event;
  // Readable once SIGTERM or SIGINT arrived (a self-pipe the caller installed); the loop then
  // exits as when the window closes. Below 0: the shell watches SIGTERM and SIGINT itself.
  int exit_signal_fd = -1;
};

class WindowShell final : public lib::ShellPort {
 public:
  // The process's one shell. It is never destroyed: pool threads may still emit or answer while
  // the process exits, and they must find a live object (their work is simply dropped).
  [[nodiscard]] static WindowShell& create(ShellOptions options = {});

  // Replaces the options given to create(): the port exists before start-up knows its hooks.
  // Main thread, before run().
  void configure(ShellOptions options);

  // Opens the display, creates the window, loads the page and runs the event loop until the
  // window is gone and the exit clean-up has run twice. Main thread; call once. Fails when the
  // display cannot be opened (nothing else has happened then).
  [[nodiscard]] std::expected<void, std::string> run(AppContext context, int& argc, char**& argv);

  // lib::ShellPort. emit() and run_on_main() work from any thread, also before run().
  void emit(std::string_view event, nlohmann::ordered_json payload) override;
  void run_on_main(std::function<void()> task) override;
  void show_dialog(lib::DialogRequest request,
                   std::function<void(std::optional<std::string>)> done) override;
  void window(lib::WindowOp op) override;
  [[nodiscard]] bool window_is_maximized() override;

  struct Impl;

 private:
  explicit WindowShell(ShellOptions options);
  ~WindowShell() override;
  std::unique_ptr<Impl> m_impl;
};

// True when `flag` is among the program's arguments.
[[nodiscard]] bool has_flag(int argc, char** argv, std::string_view flag);

}  // namespace mq::shell
