// The project side of launching a development: the checks that the project and the development
// belong together, the engine's plan and the trunks, the cut to the chosen repositories, the
// launch itself, then the new role threads adopted by the project and the task marked realized.
// Holds the registry's lifecycle lock from the first step to the last. Any thread; blocking.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "developments/launch.h"
#include "projects/machine.h"
#include "projects/registry.h"
#include "threads/registry.h"
#include "util/core_error.h"

namespace mq::projects {

struct LaunchArguments {
  std::string project_id;
  std::string development_id;
  std::string governance_root;
  std::string role_set_id;
  std::string requirement;
  std::vector<developments::launch::RoleChoice> roles;
  std::optional<std::vector<std::string>> repositories;
  std::optional<std::string> spec_level;
  std::optional<std::uint32_t> review_rounds;
  std::optional<std::uint64_t> task;
  std::optional<std::vector<developments::launch::LaunchBranch>> branches;
};

// projectMissing, developmentMissing, developmentPlanUnusable, the engine's failures, then those
// of development_launch_in. Once the record is written, a failure to adopt the threads or to mark
// the task is one more problem of the answer, never an error.
[[nodiscard]] std::expected<developments::launch::Launched, CoreError> development_launch(
    ProjectRegistry& registry, threads::registry::ThreadRegistry& threads, const LaunchArguments& arguments);

struct LaunchContext {
  const ProjectRegistry::LifecycleGuard& held;
  const machine::MachineState& state;
  const developments::model::Development& development;
  const governance::launch::LaunchPlan& report;
  const std::vector<PlannedTrunk>& planned_trunks;
  const developments::launch::InstructionsCall& instructions;
};

// From the report on: developmentPlanUnusable (no plan, nothing governed chosen),
// developmentRepositoriesUnknown, noHomeDir, the launch's errors.
[[nodiscard]] std::expected<developments::launch::Launched, CoreError> development_launch_in(
    threads::registry::ThreadRegistry& threads, const LaunchContext& context, const LaunchArguments& arguments);

}  // namespace mq::projects
