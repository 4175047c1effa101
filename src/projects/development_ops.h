// The project-side operations on a development outside its launch and deletion: create, rename,
// set its pieces, and propose a governed root (its governance root first). Each holds the
// registry's lifecycle lock to the end, git and gh runs included. Any thread; blocking.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "developments/model.h"
#include "projects/registry.h"
#include "util/core_error.h"

namespace mq::projects {

struct DevelopmentProposal {
  std::string output;
  std::string governance;
};
[[nodiscard]] nlohmann::ordered_json to_json(const DevelopmentProposal& proposal);

struct NewDevelopment {
  std::string project_id;
  std::string name;
  std::string description;
  std::optional<std::string> artifact;
  std::optional<std::uint64_t> task;
};

// A new record in the catalog, listed last in the open project's state. projectMissing,
// projectNotOpen, taskAlreadyDeveloping, noHomeDir, write and save failures (a failed save takes
// the written record back out of the catalog).
[[nodiscard]] std::expected<developments::model::Development, CoreError> development_create(
    ProjectRegistry& registry, const NewDevelopment& request);

// The name as sent. developmentMissing, write failures.
[[nodiscard]] std::expected<developments::model::Development, CoreError> development_rename(
    ProjectRegistry& registry, const std::string& development_id, const std::string& name);

// Pieces trimmed, blanks dropped; none left removes the key. developmentMissing, write failures.
[[nodiscard]] std::expected<developments::model::Development, CoreError> development_set_pieces(
    ProjectRegistry& registry, const std::string& development_id, const std::vector<std::string>& pieces);

struct ProposalRequest {
  std::string project_id;
  std::string development_id;
  std::string repository;
  std::string title;
  std::string body;
};
[[nodiscard]] std::expected<DevelopmentProposal, CoreError> development_propose(ProjectRegistry& registry,
                                                                                const ProposalRequest& request);

struct RootBranch {
  std::string worktree;
  std::string branch;
};
// The publishing step: the governance root (never failing the call), then the governed root
// against the trunk with the title and body as sent.
[[nodiscard]] std::expected<DevelopmentProposal, CoreError> propose_development(
    const std::optional<RootBranch>& governance, const RootBranch& governed, const std::string& trunk,
    const std::string& title, const std::string& body);

}  // namespace mq::projects
