// Installation of each subsystem's command handlers into the command table.
//
// One function per subsystem, each in its own file of this folder and edited only by that
// subsystem. A function replaces the not-implemented handlers of its own commands, by exact name,
// with the execution the command list gives (`table.task` or `table.in_call`; a wrong name or
// execution stops the program at start-up). A handler takes its arguments first, in declaration
// order, then does the work:
//
//   table.task("git_status", [](lib::App& app, const lib::Args& args) -> lib::Result {
//     MQ_ASSIGN_OR_RETURN(auto root, args.required<std::string>("root"));
//     MQ_ASSIGN_OR_RETURN(auto status, git::status::read(root));   // CoreError on failure
//     return nlohmann::ordered_json(status);                       // `return {};` answers null
//   });
//
// `prompt_formalize_stop` is answered by the dispatcher itself and is installed by nobody here.
#pragma once

#include "lib/command_table.h"

namespace mq::commands {

void install_local_state(lib::CommandTable& table);
void install_git(lib::CommandTable& table);
void install_projects(lib::CommandTable& table);
void install_threads(lib::CommandTable& table);
void install_profiles(lib::CommandTable& table);
void install_sessions(lib::CommandTable& table);
// Thread terminals, consoles, the stop list, the waiting marks and the request history.
void install_terminals(lib::CommandTable& table);
// One-shot prompt formalizing and the waiting setup's check and repair.
void install_one_shot(lib::CommandTable& table);
void install_waiting_setup(lib::CommandTable& table);
void install_tasks(lib::CommandTable& table);
// Export and import of a project's general tasks.
void install_task_transfer(lib::CommandTable& table);
void install_governance(lib::CommandTable& table);
// The governance services of one thread: engine record, pending tasks, refresh, close, mark-done.
void install_governance_threads(lib::CommandTable& table);
void install_developments(lib::CommandTable& table);
// Orphan worktrees: listing and removal.
void install_worktrees(lib::CommandTable& table);
void install_runs(lib::CommandTable& table);
void install_publication(lib::CommandTable& table);

// All of the above, in subsystem order.
void install_all(lib::CommandTable& table);

}  // namespace mq::commands
