// Command handlers of developments and worktrees.
#include "commands/install.h"

#include "developments/catalog.h"
#include "developments/destroy.h"
#include "developments/launch.h"
#include "governance/launch/plan.h"
#include "lib/results.h"
#include "paths/paths.h"
#include "projects/announce.h"
#include "projects/development_delete.h"
#include "projects/development_launch.h"
#include "projects/development_ops.h"
#include "projects/registry.h"
#include "projects/trunks.h"
#include "threads/registry.h"
#include "util/file_id.h"
#include "util/result.h"
#include "worktrees/delete_queue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mq::commands {
namespace {

using projects::ProjectRegistry;

// Translates the window's requests about developments into calls on the projects, governance and
// developments modules, and their results into JSON. Each handler reads its arguments first and
// returns at the first one that is missing or malformed, so a bad request fails before anything
// changes. Errors from the called module are passed on unchanged. Deletion is the one handler with
// two paths: a development that was not launched is removed during the call, while a launched one
// is reserved and queued. install_developments binds the handlers to their command names.
lib::Result governance_lanes(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto roles, args.required<std::vector<std::string>>("roles"));
  MQ_ASSIGN_OR_RETURN(const auto lanes, governance::launch::lanes_for(root, roles));
  return governance::launch::array_json(lanes);
}

// What can be offered depends on the project, which the registry looks up; an error there is
// returned in place of an empty offer.
lib::Result launch_sets(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(const auto offer, projects::launch_sets(app.get<ProjectRegistry>(), project_id));
  return projects::to_json(offer);
}

lib::Result development_trunks(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  // Takes both ids, since the development is looked up within its project. The list is answered as
  // a JSON array.
  MQ_ASSIGN_OR_RETURN(const auto trunks,
                      projects::development_trunks(app.get<ProjectRegistry>(), project_id, development_id));
  return governance::launch::array_json(trunks);
}

lib::Result development_launch_branches(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto governance_root, args.required<std::string>("governanceRoot"));
  MQ_ASSIGN_OR_RETURN(const auto role_set_id, args.required<std::string>("roleSetId"));
  // Governance root and role set are both needed because the branches depend on which roles would
  // be launched and where. development_launch accepts a list of branches in its optional branches
  // argument.
  MQ_ASSIGN_OR_RETURN(const auto branches,
                      projects::development_launch_branches(app.get<ProjectRegistry>(), project_id, development_id,
                                                            governance_root, role_set_id));
  return governance::launch::array_json(branches);
}

lib::Result development_create(lib::App& app, const lib::Args& args) {
  // The macro assigns straight into the request's fields, so a failed argument leaves a
  // half-filled local that is simply dropped.
  projects::NewDevelopment request;
  MQ_ASSIGN_OR_RETURN(request.project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(request.name, args.required<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(request.description, args.required<std::string>("description"));
  // An absent artifact or task stays an empty optional and is passed on as such; no default is
  // chosen here.
  MQ_ASSIGN_OR_RETURN(request.artifact, args.optional<std::string>("artifact"));
  MQ_ASSIGN_OR_RETURN(request.task, args.optional<std::uint64_t>("task"));
  MQ_ASSIGN_OR_RETURN(const auto record, projects::development_create(app.get<ProjectRegistry>(), request));
  // Announced after the record exists. A failed creation has already returned above, so windows
  // are not told to refresh for nothing.
  projects::announce_projects(app, {request.project_id});
  return developments::model::to_json(record);
}

// A task, not an in-call command: it waits for the registry lock that a launch holds across its
// engine and git runs, and the window's thread must never wait on that.
lib::Result development_rename(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto name, args.required<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(const auto record, projects::development_rename(app.get<ProjectRegistry>(), development_id, name));
  return developments::model::to_json(record);
}

lib::Result development_set_pieces(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto pieces, args.required<std::vector<std::string>>("pieces"));
  // The development id alone identifies the record, with no project id as in creation. The pieces
  // arrive as one list in a single call, and the answer is the resulting record, which the caller
  // can show without a second request.
  MQ_ASSIGN_OR_RETURN(const auto record,
                      projects::development_set_pieces(app.get<ProjectRegistry>(), development_id, pieces));
  return developments::model::to_json(record);
}

lib::Result development_propose(lib::App& app, const lib::Args& args) {
  // All five fields are required: a proposal without a title or body is refused here, before any
  // repository is touched.
  projects::ProposalRequest request;
  MQ_ASSIGN_OR_RETURN(request.project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(request.development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(request.repository, args.required<std::string>("repository"));
  MQ_ASSIGN_OR_RETURN(request.title, args.required<std::string>("title"));
  MQ_ASSIGN_OR_RETURN(request.body, args.required<std::string>("body"));
  MQ_ASSIGN_OR_RETURN(const auto proposal, projects::development_propose(app.get<ProjectRegistry>(), request));
  return projects::to_json(proposal);
}

lib::Result development_launch(lib::App& app, const lib::Args& args) {
  using developments::launch::LaunchBranch;
  using developments::launch::RoleChoice;
  // Collected in one structure so that every argument is checked before the launch starts its
  // engine and git runs.
  projects::LaunchArguments arguments;
  MQ_ASSIGN_OR_RETURN(arguments.project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(arguments.development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(arguments.governance_root, args.required<std::string>("governanceRoot"));
  MQ_ASSIGN_OR_RETURN(arguments.role_set_id, args.required<std::string>("roleSetId"));
  MQ_ASSIGN_OR_RETURN(arguments.requirement, args.required<std::string>("requirement"));
  MQ_ASSIGN_OR_RETURN(arguments.roles, args.required<std::vector<RoleChoice>>("roles"));
  // From here on the arguments are optional, and their absence is handed to the launch as it is,
  // so the choice of defaults stays in one place.
  MQ_ASSIGN_OR_RETURN(arguments.repositories, args.optional<std::vector<std::string>>("repositories"));
  MQ_ASSIGN_OR_RETURN(arguments.spec_level, args.optional<std::string>("specLevel"));
  MQ_ASSIGN_OR_RETURN(arguments.review_rounds, args.optional<std::uint32_t>("reviewRounds"));
  MQ_ASSIGN_OR_RETURN(arguments.task, args.optional<std::uint64_t>("task"));
  MQ_ASSIGN_OR_RETURN(arguments.branches, args.optional<std::vector<LaunchBranch>>("branches"));
  // Both registries are passed because a launch deals with threads as well as the development. The
  // call can be long, as the registry lock is held across engine and git runs.
  MQ_ASSIGN_OR_RETURN(const auto launched,
                      projects::development_launch(app.get<ProjectRegistry>(),
                                                   app.get<threads::registry::ThreadRegistry>(), arguments));
  return developments::launch::to_json(launched);
}

// The record of a development named by the window, or none; an id that cannot name a file never
// reads anything.
std::expected<std::optional<developments::model::Development>, CoreError> record_of(const std::string& id) {
  // Comes before the id check, so a failure to find the directory is reported as an error and not
  // as a missing development.
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::developments_dir());
  // An id that cannot be a file name gives the same empty result as one with no record, so callers
  // handle a single "not there" case.
  if (!util::is_safe_file_id(id)) return std::optional<developments::model::Development>();
  return developments::catalog::read(dir, id);
}

// Turns the empty result of record_of into the development_missing error, for handlers that cannot
// work without a record.
std::expected<developments::model::Development, CoreError> existing(const std::string& id) {
  MQ_ASSIGN_OR_RETURN(auto record, record_of(id));
  if (!record) return std::unexpected(CoreError::development_missing(id));
  // The explicit move is needed: *record is not the name of a local variable, so returning it
  // plainly would copy the whole record.
  return std::move(*record);
}

// An empty answer means two things: for a development that was not launched the deletion is done,
// for a launched one it has been accepted into the queue. The caller must not take it as proof
// that worktrees or threads are gone.
lib::Result development_delete(lib::App& app, const lib::Args& args) {
  using developments::destroy::Deleting;
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  // Absent confirmations count as false when the job is built, so leaving them out does not agree
  // to lose anything. The path for developments that were not launched does not use them.
  MQ_ASSIGN_OR_RETURN(const auto confirm_dirty, args.optional<bool>("confirmDirty"));
  MQ_ASSIGN_OR_RETURN(const auto confirm_unmerged, args.optional<bool>("confirmUnmerged"));
  MQ_ASSIGN_OR_RETURN(const auto home, paths::quillaret_home());
  // The id becomes part of a file name in the next step, so it is checked before anything is read.
  if (!util::is_safe_file_id(development_id)) return std::unexpected(CoreError::development_missing(development_id));
  const auto record = developments::catalog::read(home / "developments", development_id);
  // A record that is not found also goes this way, leaving project::development_delete to decide
  // what to answer for it. The test order matters, as is_launched dereferences the record.
  if (!record || !developments::destroy::is_launched(*record)) {
    MQ_TRY(projects::development_delete(app.get<ProjectRegistry>(), project_id, development_id));
    projects::announce_projects(app, {project_id});
    return {};
  }
  auto& deleting = app.get<Deleting>();
  // Reserved before the job is queued. If the reservation is refused, the handler returns here and
  // nothing is submitted.
  MQ_TRY(deleting.reserve(development_id));
  // The job carries its own ids, paths and flags, because it can run after this handler and its
  // arguments are gone.
  auto submitted = app.get<DeleteQueue>().submit(developments::destroy::DevelopmentJob{
      .development_id = development_id,
      .project_id = project_id,
      .threads_dir = home / "threads",
      .developments_dir = home / "developments",
      .confirm_dirty = confirm_dirty.value_or(false),
      .confirm_unmerged = confirm_unmerged.value_or(false),
  });
  if (!submitted) {
    // No job will run, so the reservation has to be given back here; otherwise the id would stay
    // reserved and block a later attempt. After a successful submit it is deliberately left held.
    deleting.release(development_id);
    return std::unexpected(std::move(submitted.error()));
  }
  return {};
}

lib::Result development_dirty_check(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto record, existing(development_id));
  // Starts as an explicit array so that a development with no roots answers [] and not null.
  // development_merge_check does the same.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // Each root is reported with its own flag, clean ones included, so the window can show which of
  // them holds changes.
  for (const auto& root : developments::destroy::dirty_check(record)) out.push_back(lib::RootDirty{root.root, root.dirty});
  return out;
}

lib::Result development_merge_check(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto record, existing(development_id));
  // The states come back by position: states[0] belongs to the first root, states[1] to the
  // second. With a governance root on g1 and a governed one on dev1, the answer lists g1's state
  // and then dev1's.
  const auto states = developments::destroy::merge_states(record);
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < states.size(); ++i) {
    // The optional roots are dereferenced inside the loop, so a record without roots, which has no
    // states, does not reach this line. The list of states must not be longer than the roots.
    const auto& root = (*record.roots)[i];
    out.push_back(developments::destroy::root_merge(root.repo, root.branch, states[i]));
  }
  return out;
}

}  // namespace

// Everything is registered with task, not as an in-call command, because handlers may wait for the
// registry lock or run git, which the window's thread must not do. The strings are the names the
// window calls, so renaming a handler must leave them alone.
void install_developments(lib::CommandTable& table) {
  table.task("governance_lanes", governance_lanes);
  table.task("launch_sets", launch_sets);
  table.task("development_trunks", development_trunks);
  table.task("development_launch_branches", development_launch_branches);
  table.task("development_create", development_create);
  table.task("development_rename", development_rename);
  table.task("development_set_pieces", development_set_pieces);
  table.task("development_propose", development_propose);
  table.task("development_launch", development_launch);
  table.task("development_delete", development_delete);
  table.task("development_dirty_check", development_dirty_check);
  table.task("development_merge_check", development_merge_check);
}

}  // namespace mq::commands
