// Installs every subsystem's command handlers.
#include "commands/install.h"

namespace mq::commands {

// Passes one command table through the installer of each subsystem, in the order in which
// install.h declares them; an installer that is not called here never gets its handlers into the
// table.
void install_all(lib::CommandTable& table) {
  install_local_state(table);
  install_git(table);
  install_projects(table);
  install_threads(table);
  install_profiles(table);
  install_sessions(table);
  install_terminals(table);
  install_one_shot(table);
  install_waiting_setup(table);
  install_tasks(table);
  install_task_transfer(table);
  install_governance(table);
  install_governance_threads(table);
  install_developments(table);
  install_worktrees(table);
  install_runs(table);
  install_publication(table);
}

}  // namespace mq::commands
