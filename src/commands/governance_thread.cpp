// Command handlers of the governance services of one thread: its engine record, its pending
// tasks, the refresh of its governance worktree, and the two ways a governance task ends.
#include "commands/install.h"

#include "governance/cache.h"
#include "governance/close/chain.h"
#include "governance/engines/record.h"
#include "paths/paths.h"
#include "thread_governance/mark_done.h"
#include "thread_governance/refresh.h"
#include "thread_governance/thread_root.h"
#include "util/result.h"

#include <string>

namespace mq::commands {
namespace {

// Turns the governance commands of one thread into calls on the governance code and its results
// into JSON. A handler first reads its arguments, then finds the folders or the governance root it
// needs, then does the work; MQ_ASSIGN_OR_RETURN ends it at the first failure, so later steps do
// not run. The pending commands share one list builder, which starts from an array so that no
// pieces give [] and not null. The installer at the end binds the handlers to their command names.
template <class Piece>
nlohmann::ordered_json list_of(const std::vector<Piece>& pieces) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& piece : pieces) list.push_back(governance::engine::to_json(piece));
  return list;
}

lib::Result thread_engine(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto record, governance::engines::thread_engine(thread_id));
  // A thread without an engine record is no error: the empty result answers null, and the
  // dereference below relies on this check.
  if (!record) return {};
  return governance::engines::to_json(*record);
}

// Shared by the development and governance commands, which differ only in the kind they pass. It
// needs no app, so the lambdas in the installer drop that argument.
lib::Result pending(const lib::Args& args, governance::engine::PendingKind kind) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto threads, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(const auto developments, paths::developments_dir());
  MQ_ASSIGN_OR_RETURN(const auto pieces, governance::pending_of(threads, developments, thread_id, kind));
  return list_of(pieces);
}

// Takes the same steps as pending but asks for the pieces without choosing a kind.
lib::Result pending_tasks(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto threads, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(const auto developments, paths::developments_dir());
  MQ_ASSIGN_OR_RETURN(const auto pieces, governance::pending_all_of(threads, developments, thread_id));
  return list_of(pieces);
}

lib::Result refresh(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const bool changed, governance::thread_governance_refresh(app, thread_id));
  return nlohmann::ordered_json{{"changed", changed}};
}

lib::Result governance_task_close(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto task_id, args.required<std::string>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto root, governance::governance_root_of_thread(thread_id));
  MQ_ASSIGN_OR_RETURN(const auto closed, governance::close::task_close(root.path, thread_id, task_id));
  // Reached only when the close succeeded; a failed close has already returned its error, so no
  // change is announced for it.
  governance::announce_changed(app, root.path);
  return governance::close::to_json(closed);
}

lib::Result governance_task_done(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto task_id, args.required<std::string>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto root, governance::governance_root_of_thread(thread_id));
  // The trunk is looked up through the app's shared cache, for the root just found, and has to be
  // known before the task can be marked done.
  const std::string trunk = governance::trunk_of(app.get<governance::Cache>(), root.path);
  MQ_ASSIGN_OR_RETURN(const auto done, governance::mark_done::task_done(root.path, task_id, trunk));
  return governance::mark_done::to_json(done);
}

}  // namespace

void install_governance_threads(lib::CommandTable& table) {
  table.task("thread_engine", thread_engine);
  table.task("thread_pending_tasks", pending_tasks);
  // These two lambdas fix the kind, so the caller chooses it by the command name and not by an
  // argument.
  table.task("thread_pending_development", [](lib::App&, const lib::Args& args) {
    return pending(args, governance::engine::PendingKind::development);
  });
  table.task("thread_pending_governance", [](lib::App&, const lib::Args& args) {
    return pending(args, governance::engine::PendingKind::governance);
  });
  table.task("thread_governance_refresh", refresh);
  table.task("governance_task_close", governance_task_close);
  table.task("governance_task_done", governance_task_done);
}

}  // namespace mq::commands
