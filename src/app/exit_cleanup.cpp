// Exit clean-up.
#include "lib/exit_cleanup.h"

#include "agents/waiting.h"
#include "lib/event_switch.h"
#include "pty/registry.h"
#include "pty/shell.h"
#include "runs/registry.h"
#include "threads/registry.h"
#include "util/process_groups.h"

#include <chrono>
#include <thread>

namespace mq::lib {

void exit_cleanup(App& app) {
  using namespace std::chrono_literals;
  app.get<pty::registry::SessionRegistry>().shutdown_all();
  app.shared<runs::registry::RunRegistry>()->shutdown_all();
  app.shared<pty::shell::ShellRegistry>()->shutdown_all();

  const auto deadline = std::chrono::steady_clock::now() + 5s;
  auto& threads = app.get<threads::registry::ThreadRegistry>();
  while (threads.pending_deletions() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }

  app.get<agents::waiting::Watches>().clear();

  // Whatever a pseudo-terminal child left running (a grandchild that ignores the hang-up) gets a
  // moment to end, then is killed: nothing outlives the window.
  util::process_groups::end_leftovers(500ms);
  // Session threads are detached; from here on their sinks no longer touch the application.
  lib::events::turn_off();
}

}  // namespace mq::lib
