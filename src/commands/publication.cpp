// Command handlers of the worker, the coordination server and publication.
#include "commands/install.h"

#include <chrono>
#include <optional>
#include <string>

#include "governance/cache.h"
#include "projects/topology.h"
#include "publication/publication.h"
#include "util/result.h"
#include "worker/degradations.h"

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;

Result worker_degradations(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto governance, args.optional<std::string>("governance"));
  std::optional<std::filesystem::path> root;
  if (governance && !governance->empty()) root = *governance;
  return nlohmann::ordered_json(
      worker::degradations_of(root, worker::git::ask_the_engine_within, std::chrono::seconds(10)));
}

// A folder the engine does not govern answers the empty topology, which hides the publication bar.
Result root_topology(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto model, app.get<governance::Cache>().model(root));
  if (!model) return projects::topology::to_json(projects::topology::none());
  MQ_ASSIGN_OR_RETURN(const auto topology, projects::topology::read_at(root));
  return projects::topology::to_json(topology);
}

// Answers at once; the publication goes on on its own thread and reports through its events.
Result publication_start(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto message, args.optional<std::string>("message"));
  MQ_ASSIGN_OR_RETURN(const auto state, publication::start(app, app.get<governance::Cache>(), root, message));
  return publication::to_json(state);
}

}  // namespace

void install_publication(lib::CommandTable& table) {
  table.task("worker_degradations", worker_degradations);
  table.task("root_topology", root_topology);
  table.task("publication_start", publication_start);
}

}  // namespace mq::commands
