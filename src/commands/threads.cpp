// Command handlers of threads: the list, creation, renaming, roots, copies, the checks before a
// deletion and the deletion itself, which the delete worker runs.
#include "commands/install.h"

#include "lib/results.h"
#include "paths/paths.h"
#include "projects/announce.h"
#include "projects/lifecycle.h"
#include "projects/registry.h"
#include "threads/registry.h"
#include "threads/work_state.h"
#include "worktrees/delete_queue.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;
using threads::model::RepoSelection;
using threads::model::Role;
using threads::registry::ThreadRegistry;

// Thread commands arrive here as JSON arguments and leave as JSON answers. Each handler reads its
// arguments, calls the ThreadRegistry held by the App and returns at the first step that fails,
// through MQ_ASSIGN_OR_RETURN or MQ_TRY. Handlers that create or change a thread also look up the
// threads folder and pass it to the registry. Deletion works in two stages: the handler reserves
// the thread and queues a job, and the delete worker acts on it later. install_threads binds the
// command names to the handlers.
ThreadRegistry& registry_of(App& app) { return app.get<ThreadRegistry>(); }

// Every handler that answers with a thread converts it here, so thread_open gives exactly the
// object that threads_list puts in its array.
nlohmann::ordered_json thread_json(const threads::model::Thread& thread) {
  return threads::model::to_json(thread);
}

Result threads_list(App& app, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto threads, registry_of(app).list());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& thread : threads) out.push_back(thread_json(thread));
  return out;
}

Result thread_open(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto thread, registry_of(app).get(id));
  return thread_json(thread);
}

// With no broken entries the answer is an empty array, not null.
Result catalog_problems(App& app, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto problems, registry_of(app).problems());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& broken : problems) out.push_back(catalog::to_json(broken));
  return out;
}

Result thread_duplicate(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto name, args.required<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(const auto thread, registry_of(app).duplicate(dir, id, name));
  return thread_json(thread);
}

// All arguments and the project's folder are resolved before the registry is asked to create, so
// an unknown project id fails while there is still no thread and no worktree.
Result thread_create(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(auto name, args.required<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(auto description, args.required<std::string>("description"));
  MQ_ASSIGN_OR_RETURN(auto profile, args.required<std::string>("agentProfileId"));
  MQ_ASSIGN_OR_RETURN(auto repos, args.required<std::vector<RepoSelection>>("repos"));
  MQ_ASSIGN_OR_RETURN(auto branch, args.optional<std::string>("branch"));
  MQ_ASSIGN_OR_RETURN(auto spec_level, args.optional<std::string>("specLevel"));
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.optional<std::string>("projectId"));
  // A project's threads get their worktrees inside the project's folder.
  MQ_ASSIGN_OR_RETURN(auto base, projects::workspace_for(project_id));
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(const auto thread,
                      registry_of(app).create(dir, {.name = std::move(name),
                                                    .description = std::move(description),
                                                    .agent_profile_id = std::move(profile),
                                                    .repos = std::move(repos),
                                                    .branch = std::move(branch),
                                                    .spec_level = std::move(spec_level),
                                                    .role = std::nullopt,
                                                    .base = std::move(base)}));
  if (project_id) {
    // The thread stays created when the project cannot take it: the window shows the error and
    // the thread waits among those no project lists.
    MQ_ASSIGN_OR_RETURN(const auto listed, registry_of(app).list());
    // The listing is made after the creation, and its ids go to adopt_thread together with the new
    // thread's id.
    std::vector<std::string> known;
    known.reserve(listed.size());
    for (const auto& each : listed) known.push_back(each.id);
    MQ_TRY(projects::adopt_thread(app.get<projects::ProjectRegistry>(), *project_id, thread.id, known));
    // Reached only when the adoption succeeded, because MQ_TRY returns before it otherwise; a
    // thread without a project sends no such announcement.
    projects::announce_projects(app, {*project_id});
  }
  return thread_json(thread);
}

Result thread_rename(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto name, args.required<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(const auto thread, rename_keeping_work_state(registry_of(app), dir, id, name));
  return thread_json(thread);
}

Result thread_add_root(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto repo, args.required<std::string>("repo"));
  // A role outside the known variants is refused while the arguments are read, before the registry
  // looks for the thread.
  MQ_ASSIGN_OR_RETURN(const auto role, args.required<Role>("role"));
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(const auto thread, add_root_keeping_work_state(registry_of(app), dir, id, repo, role));
  return thread_json(thread);
}

Result thread_copy_name(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(auto name, registry_of(app).copy_name(id));
  // The name travels inside an object, such as {"name":"Login (copia)"}; thread_duplicate takes
  // the name from its caller and does not compute one.
  return nlohmann::ordered_json(lib::CopyName{std::move(name)});
}

Result thread_dirty_check(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto roots, registry_of(app).dirty_check(id));
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // The root key carries the worktree path, not the path of the repository it came from.
  for (const auto& root : roots) out.push_back(lib::RootDirty{root.worktree, root.dirty});
  return out;
}

// Flattens the variant into one record with fixed fields. Fields that a state does not set keep
// their defaults: a root merged into main gives merged true, into "main", ahead 0, unknown null
// and gone false.
lib::RootMerge merge_of(const threads::registry::RootMergeState& root) {
  lib::RootMerge out{.repo = root.repo};
  if (const auto* merged = std::get_if<git::worktree::Merged>(&root.state)) {
    out.merged = true;
    out.into = merged->into;
  } else if (const auto* unmerged = std::get_if<git::worktree::Unmerged>(&root.state)) {
    out.ahead = unmerged->ahead;
  } else if (std::holds_alternative<git::worktree::Gone>(root.state)) {
    // Both flags are set, so a reader that looks only at merged counts the root as merged, while
    // gone still tells it from a real Merged state.
    out.merged = true;
    out.gone = true;
  } else if (const auto* unknown = std::get_if<git::worktree::Unknown>(&root.state)) {
    // merged stays false here, so a check that could not be made is not taken for a merge; the
    // reason says why.
    out.unknown = unknown->reason;
  }
  return out;
}

Result thread_merge_check(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto roots, registry_of(app).merge_check(id));
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& root : roots) out.push_back(merge_of(root));
  return out;
}

// A successful answer means that the deletion was queued, not that it happened. The outcome comes
// later in the thread_delete_finished event.
Result thread_delete(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto confirm_dirty, args.required<bool>("confirmDirty"));
  MQ_ASSIGN_OR_RETURN(const auto confirm_unmerged, args.required<bool>("confirmUnmerged"));
  ThreadRegistry& registry = registry_of(app);
  // The reservation comes before the queueing, so a refusal here leaves nothing to undo.
  MQ_TRY(registry.reserve_delete(id));
  // Looking up the folder and submitting the job can both fail. Running them in a lambda called at
  // once turns either error into one value; returning straight from the handler would leave the
  // reservation held.
  auto queued = [&]() -> std::expected<void, CoreError> {
    MQ_ASSIGN_OR_RETURN(auto dir, paths::threads_dir());
    return app.get<DeleteQueue>().submit(threads::ThreadJob{.thread_id = id,
                                                            .threads_dir = std::move(dir),
                                                            .confirm_dirty = confirm_dirty,
                                                            .confirm_unmerged = confirm_unmerged});
  }();
  if (!queued) {
    // Gives the thread back, so a later attempt meets the same answer as the first one instead of
    // a reservation nobody will finish.
    registry.release_delete(id);
    return std::unexpected(std::move(queued.error()));
  }
  // The empty result answers null. The reservation is not released on this path, since the job is
  // still to run.
  return {};
}

}  // namespace

void install_threads(lib::CommandTable& table) {
  // These three only ask the registry for what it has, so they run inside the call instead of as
  // tasks.
  table.in_call("threads_list", threads_list);
  table.in_call("thread_open", thread_open);
  table.in_call("catalog_problems", catalog_problems);
  // It runs git, which the main thread never waits on.
  table.task("thread_duplicate", thread_duplicate);
  table.task("thread_create", thread_create);
  table.task("thread_rename", thread_rename);
  table.task("thread_add_root", thread_add_root);
  table.task("thread_copy_name", thread_copy_name);
  table.task("thread_dirty_check", thread_dirty_check);
  table.task("thread_merge_check", thread_merge_check);
  table.task("thread_delete", thread_delete);
}

}  // namespace mq::commands
