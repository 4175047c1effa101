// Launching a development of a project.
#include "projects/development_launch.h"

#include <fmt/format.h>

#include <algorithm>

#include "developments/catalog.h"
#include "diagnostics/diagnostics.h"
#include "governance/launch/plan.h"
#include "paths/paths.h"
#include "projects/lifecycle.h"
#include "projects/trunks.h"
#include "tasks/store.h"
#include "tasks/writers.h"
#include "util/result.h"

namespace mq::projects {

namespace {

using developments::launch::Launched;
using governance::launch::EngineProblem;
using governance::launch::PlannedRoot;

bool is_governance_root(const PlannedRoot& root) { return root.role == "governance"; }

// The plan kept to the governance roots and the sent repositories.
std::expected<governance::launch::Plan, CoreError> cut(const governance::launch::Plan& plan,
                                                       const std::string& development_id,
                                                       const std::optional<std::vector<std::string>>& sent) {
  if (!sent) return plan;
  std::vector<std::string> declared;
  for (const auto& root : plan.roots) {
    if (!is_governance_root(root)) declared.push_back(root.repository);
  }
  const bool any_known = std::ranges::any_of(*sent, [&](const std::string& name) {
    return std::ranges::find(declared, name) != declared.end();
  });
  if (!sent->empty() && !any_known) {
    return std::unexpected(CoreError::development_repositories_unknown(
        {.id = development_id, .named = *sent, .declared = std::move(declared)}));
  }
  governance::launch::Plan kept = plan;
  std::erase_if(kept.roots, [&](const PlannedRoot& root) {
    return !is_governance_root(root) && std::ranges::find(*sent, root.repository) == sent->end();
  });
  if (std::ranges::all_of(kept.roots, is_governance_root)) {
    return std::unexpected(CoreError::development_plan_unusable(
        development_id, "no governed repository was chosen: a development mounts at least one"));
  }
  return kept;
}

EngineProblem after_launch(std::string_view what, std::string message) { return {"", std::string(what), std::move(message)}; }

// The launch stands once its record is written: what fails after it is reported with the answer,
// because a retry would meet developmentAlreadyLaunched and a failed "Do the task" would retire
// a development that is launched.
void adopt_all(const LaunchContext& context, threads::registry::ThreadRegistry& threads, Launched& launched) {
  const auto fail = [&](const CoreError& error) {
    diagnostics::warned(fmt::format("[projects] the threads of development '{}' could not join project '{}': {}",
                                    launched.development.id, context.state.id, error.to_string()));
    launched.problems.push_back(after_launch(
        "proyecto", fmt::format("the development is launched, but its threads could not join the project: {}. The "
                                "launch stands.",
                                error.to_string())));
  };
  auto listed = threads.list();
  if (!listed) return fail(listed.error());
  std::vector<std::string> known;
  for (const auto& thread : *listed) known.push_back(thread.id);
  for (const auto& thread : launched.threads) {
    if (auto adopted = adopt_thread_locked(context.held, context.state.id, thread.id, known); !adopted) {
      return fail(adopted.error());
    }
  }
}

void mark_task(std::uint64_t task, Launched& launched) {
  const auto& id = launched.development.id;
  auto marked = [&]() -> std::expected<void, CoreError> {
    MQ_ASSIGN_OR_RETURN(const auto list, tasks::app_path());
    MQ_TRY(tasks::set_realized_at(list, task, id));
    return {};
  }();
  if (marked) return;
  diagnostics::warned(fmt::format("[tasks] no se pudo anotar que la tarea {} realizó el development '{}': {}", task, id,
                                  marked.error().to_string()));
  launched.problems.push_back(after_launch(
      "tarea", fmt::format("the development is launched, but task {} could not be marked as realized by it: {}. The "
                           "launch stands.",
                           task, marked.error().to_string())));
}

}  // namespace

std::expected<Launched, CoreError> development_launch(ProjectRegistry& registry, threads::registry::ThreadRegistry& threads,
                                                      const LaunchArguments& arguments) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(const auto state, machine::load(arguments.project_id));
  if (!state) return std::unexpected(CoreError::project_missing(arguments.project_id));
  MQ_ASSIGN_OR_RETURN(const auto home, paths::quillaret_home());
  const auto record = developments::catalog::read(home / "developments", arguments.development_id);
  if (!record) return std::unexpected(CoreError::development_missing(arguments.development_id));
  if (std::ranges::find(state->development_ids, arguments.development_id) == state->development_ids.end()) {
    return std::unexpected(not_of_project(arguments.development_id, arguments.project_id));
  }
  const std::filesystem::path governance_root(arguments.governance_root);
  MQ_ASSIGN_OR_RETURN(const auto report, governance::launch::plan(governance_root, {.set = arguments.role_set_id,
                                                                                    .artifact = record->artifact,
                                                                                    .id = record->id,
                                                                                    .title = record->name}));
  MQ_ASSIGN_OR_RETURN(const auto project, trunk_project(*state));
  const auto model = trunk_model(governance_root);
  // Over the whole plan, before the cut to the chosen repositories.
  const auto planned = report.plan ? plan_trunks(report.plan->roots, model, project) : std::vector<PlannedTrunk>{};
  const developments::launch::InstructionsCall instructions = [&](const governance::launch::Pairs& thread_pairs,
                                                                   const governance::launch::Pairs& worktree_pairs) {
    return governance::launch::instructions({.root = governance_root,
                                             .role_set_id = arguments.role_set_id,
                                             .threads = thread_pairs,
                                             .worktrees = worktree_pairs,
                                             .review_rounds = arguments.review_rounds});
  };
  return development_launch_in(threads, LaunchContext{held, *state, *record, report, planned, instructions}, arguments);
}

std::expected<Launched, CoreError> development_launch_in(threads::registry::ThreadRegistry& threads,
                                                         const LaunchContext& context, const LaunchArguments& arguments) {
  const auto& development = context.development;
  if (!context.report.plan) {
    return std::unexpected(CoreError::development_plan_unusable(
        development.id, fmt::format("the engine published no plan for the role-set '{}'", arguments.role_set_id)));
  }
  MQ_ASSIGN_OR_RETURN(const auto plan, cut(*context.report.plan, development.id, arguments.repositories));
  MQ_ASSIGN_OR_RETURN(const auto home, paths::quillaret_home());
  const developments::launch::LaunchRequest request{
      .base = context.state.root_path(),
      .threads_dir = home / "threads",
      .developments_dir = home / "developments",
      .role_set_id = arguments.role_set_id,
      .requirement = arguments.requirement,
      .roles = arguments.roles,
      .branches = arguments.branches.value_or(std::vector<developments::launch::LaunchBranch>{}),
      .planned_trunks = context.planned_trunks,
      .spec_level = arguments.spec_level,
  };
  MQ_ASSIGN_OR_RETURN(auto launched, developments::launch::launch(threads, {.development = development,
                                                                            .plan = plan,
                                                                            .sets = context.report.sets,
                                                                            .request = request,
                                                                            .instructions = context.instructions}));
  adopt_all(context, threads, launched);
  std::vector<EngineProblem> problems = context.report.problems;
  problems.insert(problems.end(), launched.problems.begin(), launched.problems.end());
  launched.problems = std::move(problems);
  if (arguments.task) mark_task(*arguments.task, launched);
  return launched;
}

}  // namespace mq::projects
