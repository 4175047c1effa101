// The delete worker's side of a development deletion.
#include "worktrees/development_delete.h"

#include <fmt/format.h>

#include "developments/catalog.h"
#include "diagnostics/diagnostics.h"
#include "projects/announce.h"
#include "projects/development_delete.h"
#include "projects/registry.h"
#include "threads/registry.h"
#include "util/result.h"
#include "worktrees/thread_delete.h"

namespace mq::developments::destroy {

// Runs on the delete worker. Expected failures end up in `outcome` and are sent with the finished
// event; an exception passes through to the worker's `serve`, which emits the event instead.
void serve_development_delete(lib::App& app, const DevelopmentJob& job) {
  Reserved reserved(app.get<Deleting>(), job.development_id);
  // The lambda gives the early returns, including the one inside `MQ_ASSIGN_OR_RETURN`, a place to
  // land, so a failed step still reaches the release and the event below.
  auto outcome = [&]() -> std::expected<Destroyed, CoreError> {
    const auto record = catalog::read(job.developments_dir, job.development_id);
    if (!record) return std::unexpected(CoreError::development_missing(job.development_id));
    const auto stop = threads::app_stop(app);
    MQ_ASSIGN_OR_RETURN(auto destroyed, destroy(app.get<threads::registry::ThreadRegistry>(), *stop, *record,
                                                {.threads_dir = job.threads_dir,
                                                 .developments_dir = job.developments_dir,
                                                 .confirm_dirty = job.confirm_dirty,
                                                 .confirm_unmerged = job.confirm_unmerged}));
    // Runs only after `destroy` has succeeded. By then the deletion cannot be taken back, so a
    // failure here is logged and the outcome stays a success.
    if (auto removed = projects::development_delete(app.get<projects::ProjectRegistry>(), job.project_id,
                                                    job.development_id);
        !removed) {
      diagnostics::warned(fmt::format("[developments] el registro se fue y la pertenencia no: {}",
                                      removed.error().to_string()));
    }
    // Announced even when the membership could not be removed, but not when the deletion itself
    // failed.
    projects::announce_projects(app, {job.project_id});
    return destroyed;
  }();
  if (!outcome) {
    diagnostics::warned(
        fmt::format("[developments] '{}' was not deleted: {}", job.development_id, outcome.error().to_string()));
  }
  // Released before the event goes out, so a listener that reacts to it at once no longer finds
  // the development reserved.
  reserved.release();
  if (auto failed = app.emit("development_delete_finished", delete_finished_payload(job.development_id, outcome))) {
    diagnostics::warned(fmt::format("[ipc] development_delete_finished could not be emitted: {}", *failed));
  }
}

}  // namespace mq::developments::destroy
