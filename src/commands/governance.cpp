// Command handlers of the governance engine and model.
#include "commands/install.h"

#include "git/probes.h"
#include "governance/cache.h"
#include "governance/engine/runner.h"
#include "governance/engine/spec_levels.h"
#include "governance/model/model.h"
#include "thread_governance/pieces_done.h"
#include "threads/registry.h"
#include "threads/work_facts.h"
#include "threads/work_state.h"
#include "util/result.h"

#include <string>

namespace mq::commands {
namespace {

// The callbacks hold the app by reference, so the returned value must not outlive it. Storing the
// fact and recomputing the work state are separate callbacks: a new fact shows in the state of a
// thread only once recompute has run for the same id.
governance::ThreadFacts thread_facts(lib::App& app) {
  return governance::ThreadFacts{
      .list_threads = [&app] { return app.get<threads::registry::ThreadRegistry>().list(); },
      .set_pieces_done =
          [&app](const std::string& id, std::optional<bool> done) {
            // Emptiness is tested first because reading an empty optional is undefined. No value
            // gives unknown, which is kept apart from a false that gives no.
            const PiecesDone fact = !done ? PiecesDone::unknown : *done ? PiecesDone::yes : PiecesDone::no;
            // A poisoned lock sets nothing; the recompute that follows still runs on what is there.
            (void)app.get<WorkFacts>().note(id, [fact](WorkFact& facts) { facts.pieces_done = fact; });
          },
      .recompute = [&app](const std::string& id) { recompute_work_state(app, id); },
  };
}

lib::Result governance_model(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  // A root that is no repository ends here, before the cache is asked for a model.
  if (!git::worktree::is_repo(root)) return std::unexpected(CoreError::root_missing_gone(root));
  auto& cache = app.get<governance::Cache>();
  MQ_ASSIGN_OR_RETURN(auto model, cache.model(root));
  // Reached only when the model was read, so a failing model leaves the facts of the threads
  // alone. The answer stays the model read above.
  governance::refresh_pieces_done(cache, root, thread_facts(app));
  return governance::model::to_json(model);
}

// A missing lang is no error here; it is passed on as an empty optional.
lib::Result spec_levels(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto lang, args.optional<std::string>("lang"));
  MQ_ASSIGN_OR_RETURN(const auto levels, governance::engine::spec_levels(lang));
  return governance::engine::to_json(levels);
}

}  // namespace

void install_governance(lib::CommandTable& table) {
  table.task("engine_status", [](lib::App&, const lib::Args&) -> lib::Result {
    return governance::engine::to_json(governance::engine::status());
  });
  table.task("governance_model", governance_model);
  table.task("spec_levels", spec_levels);
}

}  // namespace mq::commands
