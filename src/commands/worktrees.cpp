// Command handlers of orphan worktrees: their listing and their removal on the delete worker.
#include "commands/install.h"

#include "governance/cache.h"
#include "pty/registry.h"
#include "pty/shell.h"
#include "runs/registry.h"
#include "threads/registry.h"
#include "util/json_read.h"
#include "util/result.h"
#include "worktrees/delete_queue.h"
#include "worktrees/removal.h"
#include "worktrees/report.h"

#include <string>
#include <vector>

namespace mq::worktrees::orphans {

// One entry of `confirmations`: `path` and the three flags, absent ones false.
util::json::Status read_json(util::json::Node node, PathConfirmation& out) {
  return util::json::ObjectReader(node, "struct PathConfirmation")
      .required("path", out.path)
      .optional("confirmDirty", out.confirm_dirty)
      .optional("confirmUnmerged", out.confirm_unmerged)
      .optional("confirmStopSessions", out.confirm_stop_sessions)
      .read();
}

}  // namespace mq::worktrees::orphans

namespace mq::commands {
namespace {

namespace orphans = worktrees::orphans;

lib::Result worktrees_orphans_list(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  // An unknown project and one that is not open both end here, before records or processes are
  // looked at.
  MQ_ASSIGN_OR_RETURN(const auto subject, orphans::orphans_subject(app.get<governance::Cache>(), project_id));
  MQ_ASSIGN_OR_RETURN(const auto registers, orphans::read_registers());
  // Collected once, before the listing starts, from the registries of threads, sessions, shells
  // and runs; it is what lets an entry name its holders.
  const auto live = orphans::live_processes(app.get<threads::registry::ThreadRegistry>(),
                                            app.get<pty::registry::SessionRegistry>(),
                                            app.get<pty::shell::ShellRegistry>(), app.get<runs::registry::RunRegistry>());
  // The callback runs while the listing works, so progress events go out before the answer. It
  // captures by reference, which holds because list gets it for this call only.
  const auto report = orphans::list(subject, registers, live, [&](const orphans::Progress& progress) {
    orphans::emit_orphans_progress(app, project_id, progress);
  });
  return orphans::to_json(report);
}

lib::Result worktrees_orphans_remove(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(auto paths, args.required<std::vector<std::string>>("paths"));
  MQ_ASSIGN_OR_RETURN(const auto confirm_dirty, args.required<bool>("confirmDirty"));
  MQ_ASSIGN_OR_RETURN(const auto confirm_unmerged, args.required<bool>("confirmUnmerged"));
  MQ_ASSIGN_OR_RETURN(const auto confirm_stop_sessions, args.required<bool>("confirmStopSessions"));
  MQ_ASSIGN_OR_RETURN(auto confirmations, args.optional<std::vector<orphans::PathConfirmation>>("confirmations"));
  MQ_ASSIGN_OR_RETURN(auto subject, orphans::orphans_subject(app.get<governance::Cache>(), project_id));
  // The whole request is checked before anything is reserved or queued, so one bad path refuses
  // the good ones too. Only the shape of the path counts here: a slot that is a link or no longer
  // exists passes, and the worker refuses it later.
  for (const auto& path : paths) {
    if (!subject.offered_shape(path)) return std::unexpected(CoreError::orphan_not_offered(path));
  }
  auto& removing = app.get<orphans::Removing>();
  // Allows one removal per project at a time. It comes after the checks above, so their early
  // returns have no reservation to give back.
  MQ_TRY(removing.reserve(project_id));
  // The job takes over subject, paths and confirmations, because it runs after this handler has
  // returned; they must not be used below.
  auto submitted = app.get<DeleteQueue>().submit(orphans::OrphansJob{
      .subject = std::move(subject),
      .paths = std::move(paths),
      .confirm_dirty = confirm_dirty,
      .confirm_unmerged = confirm_unmerged,
      .confirm_stop_sessions = confirm_stop_sessions,
      .confirmations = std::move(confirmations),
  });
  if (!submitted) {
    // No job will run, so the project is released here; otherwise the next request would be told
    // that a removal is under way.
    removing.release(project_id);
    return std::unexpected(std::move(submitted.error()));
  }
  // Says only that the job is queued, and the project stays reserved. The result follows in the
  // worktrees_orphans_finished event.
  return {};
}

}  // namespace

void install_worktrees(lib::CommandTable& table) {
  table.task("worktrees_orphans_list", worktrees_orphans_list);
  table.task("worktrees_orphans_remove", worktrees_orphans_remove);
}

}  // namespace mq::commands
