// Command handlers of projects: lists, open, close, update, delete, moving threads, creation,
// topology and import.
#include "commands/install.h"

#include "diagnostics/diagnostics.h"
#include "governance/cache.h"
#include "projects/announce.h"
#include "projects/create.h"
#include "projects/from_repository.h"
#include "projects/import.h"
#include "projects/lifecycle.h"
#include "projects/registry.h"
#include "projects/topology.h"
#include "pty/registry.h"
#include "pty/shell.h"
#include "runs/project_handover.h"
#include "runs/registry.h"
#include "threads/registry.h"
#include "util/result.h"

#include <optional>
#include <string>
#include <vector>

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;
using projects::ProjectRegistry;

// The ids of the threads that exist, in the thread registry's order.
std::expected<std::vector<std::string>, CoreError> known_ids(const App& app) {
  MQ_ASSIGN_OR_RETURN(const auto threads, app.get<threads::registry::ThreadRegistry>().list());
  std::vector<std::string> ids;
  ids.reserve(threads.size());
  for (const auto& thread : threads) ids.push_back(thread.id);
  return ids;
}

// The unqualified to_json is resolved by argument-dependent lookup, so an item type needs one in
// its own namespace. An empty vector gives [] and not null.
template <class T>
nlohmann::ordered_json array_of(const std::vector<T>& items) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

Result recent(App&, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto refs, projects::recent());
  return array_of(refs);
}

// Rebuilds the open projects from disk on each call, in the order the registry gives their ids.
// Trouble with one project's folder only drops that project, whereas failing to load the state
// kept for an id fails the whole command.
Result list(App& app, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto known, known_ids(app));
  MQ_ASSIGN_OR_RETURN(const auto ids, app.get<ProjectRegistry>().open_ids());
  std::vector<projects::Project> open;
  for (const auto& id : ids) {
    MQ_ASSIGN_OR_RETURN(const auto state, projects::machine::load(id));
    // An id with no stored state has no root path to read from, so it is passed over.
    if (!state) continue;
    // A folder gone or no longer a readable project is left out until it is closed.
    auto declared = projects::store::read(state->root_path());
    if (!declared) continue;
    open.push_back(projects::compose(state->root_path(), *declared, state, known, std::nullopt));
  }
  return array_of(open);
}

Result claimed_threads(App& app, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto known, known_ids(app));
  MQ_ASSIGN_OR_RETURN(const auto claimed, projects::claimed_threads(known));
  return nlohmann::ordered_json(claimed);
}

Result open(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto known, known_ids(app));
  MQ_ASSIGN_OR_RETURN(const auto project, projects::open(app.get<ProjectRegistry>(), root, known));
  // The request names only a root, so the id to announce comes from the opened project. A failed
  // open returns earlier and announces nothing.
  projects::announce_projects(app, {project.id});
  return to_json(project);
}

// Gathers what is live in the project and which threads it has, then closes it, then its consoles,
// and announces last. If close_project refuses, the command returns there, with the consoles
// untouched and no announcement made.
Result close(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto confirm, args.required<bool>("confirmLive"));
  MQ_ASSIGN_OR_RETURN(const auto known, known_ids(app));
  projects::ProjectHandover handover(app.get<pty::registry::SessionRegistry>(),
                                     app.get<runs::registry::RunRegistry>(), known);
  MQ_ASSIGN_OR_RETURN(const auto live, handover.live(id));
  // Read before the project closes, so the list of consoles to shut does not depend on what
  // closing does to the project's state.
  MQ_ASSIGN_OR_RETURN(const auto threads, projects::project_thread_ids(id, known));
  MQ_TRY(projects::close_project(app.get<ProjectRegistry>(), handover, id, live,
                                 confirm ? projects::ConfirmLive::yes : projects::ConfirmLive::no));
  app.get<pty::shell::ShellRegistry>().close_project_consoles(id, threads);
  projects::announce_projects(app, {id});
  return {};
}

// All fields but the id are optional, so a request such as {"id":"p1","name":"New"} names just
// what it changes. The whole request is read before the update starts, so an argument that cannot
// be read leaves the project as it was.
Result update(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  projects::ProjectUpdate changes;
  MQ_ASSIGN_OR_RETURN(changes.name, args.optional<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(changes.description, args.optional<std::string>("description"));
  MQ_ASSIGN_OR_RETURN(changes.agent_profile_id, args.optional<std::string>("agentProfileId"));
  MQ_ASSIGN_OR_RETURN(changes.view, args.optional<projects::machine::ProjectView>("view"));
  MQ_ASSIGN_OR_RETURN(changes.externals, args.optional<std::vector<std::string>>("externals"));
  MQ_ASSIGN_OR_RETURN(changes.trunk, args.optional<std::string>("trunk"));
  MQ_ASSIGN_OR_RETURN(changes.auto_propose, args.optional<bool>("autoPropose"));
  MQ_ASSIGN_OR_RETURN(const auto known, known_ids(app));
  MQ_ASSIGN_OR_RETURN(const auto project, projects::update(app.get<ProjectRegistry>(), id, changes, known));
  projects::announce_projects(app, {id});
  return to_json(project);
}

// The project's threads whose consoles close with it; none (warned) when they cannot be read.
std::vector<std::string> threads_of(const App& app, const std::string& id) {
  auto known = known_ids(app);
  // Carries either failure, of the thread list or of the project's own threads, into one result,
  // so a single warning below covers both.
  auto threads = known ? projects::project_thread_ids(id, *known)
                       : std::expected<std::vector<std::string>, CoreError>(std::unexpected(known.error()));
  if (threads) return *threads;
  diagnostics::warned("[projects] the threads of " + id + " could not be read to close their consoles: " +
                      threads.error().to_string());
  return {};
}

Result delete_project(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("id"));
  MQ_ASSIGN_OR_RETURN(const auto delete_files, args.required<bool>("deleteFiles"));
  // Taken before the deletion, while the project can still be asked for its threads. Unlike in
  // close, a failure here does not stop the command; it only means that no threads are passed on
  // when the consoles are closed.
  const auto threads = threads_of(app, id);
  MQ_TRY(projects::delete_project(app.get<ProjectRegistry>(), id,
                                  delete_files ? projects::DeleteFiles::remove : projects::DeleteFiles::keep));
  app.get<pty::shell::ShellRegistry>().close_project_consoles(id, threads);
  projects::announce_projects(app, {id});
  return {};
}

// Moves a thread into the project given, or out of any project when projectId is left out, and
// announces the projects on both sides.
Result move_thread(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto target, args.optional<std::string>("projectId"));
  // Has to be asked before the move, because afterwards the thread's former project could no
  // longer be looked up.
  MQ_ASSIGN_OR_RETURN(const auto from, projects::machine::project_of(thread_id));
  MQ_TRY(projects::move_thread(app.get<ProjectRegistry>(), thread_id, target));
  // Moving from p1 to p2 announces both. Without a target only p1 is announced, and a thread that
  // had no project announces only p2. A move from p1 to p1 lists it twice.
  std::vector<std::string> changed;
  if (from) changed.push_back(*from);
  if (target) changed.push_back(*target);
  projects::announce_projects(app, std::move(changed));
  return {};
}

Result create(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto name, args.required<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(const auto foundational, args.required<std::string>("foundational"));
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto known, known_ids(app));
  MQ_ASSIGN_OR_RETURN(const auto project,
                      projects::creation::bootstrap(app.get<ProjectRegistry>(), name, foundational, root, known));
  projects::announce_projects(app, {project.id});
  return to_json(project);
}

Result repository_probe(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto url, args.required<std::string>("url"));
  // The probe yields nothing but success or an error, so a reachable repository is answered
  // without data, and no project is announced.
  MQ_TRY(projects::from_repository::probe(url));
  return {};
}

Result create_from_repository(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto url, args.required<std::string>("url"));
  MQ_ASSIGN_OR_RETURN(const auto destination, args.required<std::string>("destination"));
  auto& registry = app.get<ProjectRegistry>();
  MQ_ASSIGN_OR_RETURN(const auto known, known_ids(app));
  // The known repositories and thread ids are both collected before bootstrap, so failing to read
  // either ends the command before any creation begins.
  MQ_ASSIGN_OR_RETURN(const auto repositories, projects::from_repository::known_repositories(registry));
  MQ_ASSIGN_OR_RETURN(const auto project,
                      projects::from_repository::bootstrap(registry, url, destination, repositories, known));
  projects::announce_projects(app, {project.id});
  return to_json(project);
}

// The project's governance root, asked under the held lifecycle lock.
std::expected<std::optional<std::filesystem::path>, CoreError> governance_root(App& app, const std::string& id) {
  MQ_ASSIGN_OR_RETURN(const auto candidates, projects::topology::candidates_of(id));
  auto& cache = app.get<governance::Cache>();
  // A candidate counts as governed when the cache has a model for it. A failed lookup is handed on
  // as an error and not as a "no", so an unreadable candidate is not mistaken for one without
  // governance.
  return projects::topology::governance_root_in(
      candidates, [&cache](const std::filesystem::path& candidate) -> std::expected<bool, CoreError> {
        MQ_ASSIGN_OR_RETURN(const auto model, cache.model(candidate));
        return model.has_value();
      });
}

// Having no governance root is a normal state when reading and answers with none(). topology_set
// treats the same case as an error, because it would have nowhere to write.
Result topology(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("projectId"));
  // The variable is not used again, but it holds the lock until the function returns. That covers
  // both finding the root and reading it; without a named variable the lock would be let go at
  // once.
  MQ_ASSIGN_OR_RETURN(const auto held, app.get<ProjectRegistry>().lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(const auto root, governance_root(app, id));
  if (!root) return to_json(projects::topology::none());
  MQ_ASSIGN_OR_RETURN(const auto read, projects::topology::read_at(*root));
  return to_json(read);
}

Result topology_set(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(const auto residence, args.required<worker::select::Residence>("residence"));
  // Held across finding the root and writing to it, so another command that takes the lifecycle
  // lock cannot come in between the two.
  MQ_ASSIGN_OR_RETURN(const auto held, app.get<ProjectRegistry>().lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(const auto root, governance_root(app, id));
  if (!root) return std::unexpected(CoreError::no_governance_root(id));
  MQ_ASSIGN_OR_RETURN(const auto written, projects::topology::write_at(*root, residence));
  return to_json(written);
}

// Returns a report and announces nothing; import_apply is the counterpart that announces a
// project.
Result import_probe(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto report, projects::import::probe(app.get<ProjectRegistry>(), root));
  return to_json(report);
}

Result import_apply(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto known, known_ids(app));
  MQ_ASSIGN_OR_RETURN(const auto outcome, projects::import::apply(app.get<ProjectRegistry>(), root, known));
  // As with open, the id is known only from the outcome, because the request gives just the root
  // folder.
  projects::announce_projects(app, {outcome.project.id});
  return to_json(outcome);
}

}  // namespace

// Binds the public command names to the handlers, and the two often differ: "project_topology_set"
// runs topology_set. Inside this namespace, open and close mean the handlers above, which hide any
// global functions of those names.
void install_projects(lib::CommandTable& table) {
  table.task("projects_recent", recent);
  table.task("projects_list", list);
  table.task("projects_claimed_threads", claimed_threads);
  table.task("project_open", open);
  table.task("project_close", close);
  table.task("project_update", update);
  table.task("project_delete", delete_project);
  table.task("project_move_thread", move_thread);
  table.task("project_create", create);
  table.task("project_repository_probe", repository_probe);
  table.task("project_create_from_repository", create_from_repository);
  table.task("project_topology", topology);
  table.task("project_topology_set", topology_set);
  table.task("project_import_probe", import_probe);
  table.task("project_import_apply", import_apply);
}

}  // namespace mq::commands
