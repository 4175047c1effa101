// Trunks of governed repositories (from the governance model, the project's setting, or "main")
// and the read-only development queries built on them: the launch offer of a project, the trunks
// of a mounted development, the branches a launch would create. Nothing here writes a file.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "developments/model.h"
#include "developments/trunk.h"
#include "governance/launch/report.h"
#include "governance/model/model.h"
#include "projects/project.h"
#include "projects/registry.h"
#include "util/core_error.h"

namespace mq::projects {

struct DevelopmentTrunk {
  std::string repo;
  Trunk trunk;
};

struct ProposedBranch {
  std::string repository;
  std::string branch;
  Trunk trunk;
};

struct LaunchOffer {
  std::string governance_root;
  std::vector<governance::launch::RoleSet> sets;
  std::vector<governance::launch::EngineProblem> problems;
};

[[nodiscard]] nlohmann::ordered_json to_json(const DevelopmentTrunk& trunk);
[[nodiscard]] nlohmann::ordered_json to_json(const ProposedBranch& branch);
[[nodiscard]] nlohmann::ordered_json to_json(const LaunchOffer& offer);

// The model the engine gives for the root now (never the cache); none without a root, for a root
// that is not governed, or after the "[trunk] …" warning when it cannot be read.
[[nodiscard]] std::optional<governance::model::GovernanceModel> trunk_model(
    const std::optional<std::filesystem::path>& root);

// The model's first non-blank default branch for the same path, else the project's non-blank
// trunk, else "main".
[[nodiscard]] Trunk repository_trunk(const std::optional<governance::model::GovernanceModel>& model,
                                     const std::string& repository, const Project& project);

// One trunk per planned root whose role is not "governance", in plan order.
[[nodiscard]] std::vector<PlannedTrunk> plan_trunks(const std::vector<governance::launch::PlannedRoot>& roots,
                                                    const std::optional<governance::model::GovernanceModel>& model,
                                                    const Project& project);

// The project view of a state's root, for its trunk setting: the declaration's failures.
[[nodiscard]] std::expected<Project, CoreError> trunk_project(const machine::MachineState& state);

// The state of a project that lists the development, and the record: projectMissing, noHomeDir,
// developmentMissing, developmentPlanUnusable ("it does not belong to the project '…'").
struct ListedDevelopment {
  machine::MachineState state;
  developments::model::Development record;
};
[[nodiscard]] std::expected<ListedDevelopment, CoreError> listed_development(const std::string& project_id,
                                                                            const std::string& development_id);
// developmentPlanUnusable "it does not belong to the project '<project>'".
[[nodiscard]] CoreError not_of_project(const std::string& development_id, const std::string& project_id);

// The queries of the window; each holds the registry's lifecycle lock to the end.
[[nodiscard]] std::expected<LaunchOffer, CoreError> launch_sets(ProjectRegistry& registry, const std::string& project_id);
[[nodiscard]] std::expected<std::vector<DevelopmentTrunk>, CoreError> development_trunks(
    ProjectRegistry& registry, const std::string& project_id, const std::string& development_id);
[[nodiscard]] std::expected<std::vector<ProposedBranch>, CoreError> development_launch_branches(
    ProjectRegistry& registry, const std::string& project_id, const std::string& development_id,
    const std::string& governance_root, const std::string& role_set_id);

// For the chain finish, without the lock: none unless a project lists the development and
// declares `autoPropose` true; else (repo, trunk) of each governed root.
[[nodiscard]] std::expected<std::optional<std::vector<std::pair<std::string, Trunk>>>, CoreError> auto_propose_trunks(
    const std::string& development_id);

}  // namespace mq::projects
