// Creating, renaming, setting the pieces of and proposing a development.
#include "projects/development_ops.h"

#include <fmt/format.h>

#include <algorithm>

#include "catalog/catalog.h"
#include "developments/catalog.h"
#include "developments/derived.h"
#include "diagnostics/diagnostics.h"
#include "git/chains.h"
#include "git/path_key.h"
#include "paths/paths.h"
#include "projects/lifecycle.h"
#include "projects/machine.h"
#include "projects/trunks.h"
#include "threads/model.h"
#include "util/result.h"
#include "util/text.h"

namespace mq::projects {

namespace {

using developments::model::Development;

constexpr std::string_view no_governance_root =
    "this development records no governance root, so nothing of governance went up";

// The engine home's developments folder and the record in it: developmentMissing.
struct Stored {
  std::filesystem::path dir;
  Development record;
};

std::expected<Stored, CoreError> stored(const std::string& development_id) {
  MQ_ASSIGN_OR_RETURN(const auto home, paths::quillaret_home());
  auto dir = home / "developments";
  auto record = developments::catalog::read(dir, development_id);
  if (!record) return std::unexpected(CoreError::development_missing(development_id));
  return Stored{std::move(dir), std::move(*record)};
}

// What a gitError carries after its "git error: " prefix; the whole message of anything else.
std::string failure_text(const CoreError& error) {
  if (error.kind() == "gitError") {
    if (const auto* text = error.text("0")) return *text;
  }
  return error.to_string();
}

}  // namespace

nlohmann::ordered_json to_json(const DevelopmentProposal& proposal) {
  return {{"output", proposal.output}, {"governance", proposal.governance}};
}

std::expected<Development, CoreError> development_create(ProjectRegistry& registry, const NewDevelopment& request) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(auto state, machine::load(request.project_id));
  if (!state) return std::unexpected(CoreError::project_missing(request.project_id));
  MQ_ASSIGN_OR_RETURN(const bool open, registry.is_open(request.project_id));
  if (!open) return std::unexpected(CoreError::project_not_open(request.project_id));
  if (request.task) {
    MQ_ASSIGN_OR_RETURN(const auto launched, developments::launched_of_task(*request.task));
    if (launched) return std::unexpected(CoreError::task_already_developing(*request.task, *launched));
  }
  Development record;
  record.id = new_id();
  record.name = request.name;
  record.description = request.description;
  record.created_at = threads::model::now_iso8601();
  if (request.artifact) {
    const auto trimmed = util::text::trim(*request.artifact);
    if (!trimmed.empty()) record.artifact = std::string(trimmed);
  }
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::developments_dir());
  MQ_TRY(catalog::write(dir, record.id, record));
  state->development_ids.push_back(record.id);
  if (auto saved = machine::save(*state); !saved) {
    // A record no project lists would be found by nobody: take it back before answering.
    if (auto removed = catalog::remove(dir, record.id); !removed) {
      diagnostics::warned(fmt::format("[developments] '{}' stays in the catalog, listed by no project: {}", record.id,
                                      removed.error().to_string()));
    }
    return std::unexpected(std::move(saved.error()));
  }
  return record;
}

std::expected<Development, CoreError> development_rename(ProjectRegistry& registry, const std::string& development_id,
                                                         const std::string& name) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(auto found, stored(development_id));
  found.record.name = name;
  MQ_TRY(catalog::write(found.dir, found.record.id, found.record));
  return std::move(found.record);
}

std::expected<Development, CoreError> development_set_pieces(ProjectRegistry& registry,
                                                             const std::string& development_id,
                                                             const std::vector<std::string>& pieces) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(auto found, stored(development_id));
  std::vector<std::string> kept;
  for (const auto& piece : pieces) {
    const auto trimmed = util::text::trim(piece);
    if (!trimmed.empty()) kept.emplace_back(trimmed);
  }
  if (kept.empty()) {
    found.record.pieces.reset();
  } else {
    found.record.pieces = std::move(kept);
  }
  MQ_TRY(catalog::write(found.dir, found.record.id, found.record));
  return std::move(found.record);
}

std::expected<DevelopmentProposal, CoreError> development_propose(ProjectRegistry& registry,
                                                                  const ProposalRequest& request) {
  if (util::text::is_blank(request.title)) return std::unexpected(CoreError::proposal_title_empty());
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(const auto state, machine::load(request.project_id));
  if (!state) return std::unexpected(CoreError::project_missing(request.project_id));
  MQ_ASSIGN_OR_RETURN(const auto found, stored(request.development_id));
  const auto& record = found.record;
  if (std::ranges::find(state->development_ids, request.development_id) == state->development_ids.end()) {
    return std::unexpected(not_of_project(request.development_id, request.project_id));
  }
  const auto roots = record.roots.value_or(std::vector<developments::model::DevelopmentRoot>{});
  auto governed = std::ranges::find_if(roots, [&](const developments::model::DevelopmentRoot& root) {
    return root.role == threads::model::Role::governed &&
           (root.repo == request.repository || git::worktree::same_path(root.repo, request.repository));
  });
  if (governed == roots.end()) {
    return std::unexpected(CoreError::development_plan_unusable(
        record.id, fmt::format("this development mounts no governed root for '{}'", request.repository)));
  }
  MQ_ASSIGN_OR_RETURN(const auto project, trunk_project(*state));
  const auto clone = governance_clone(record);
  const auto model = trunk_model(clone ? std::optional<std::filesystem::path>(*clone) : std::nullopt);
  const auto trunk = repository_trunk(model, governed->repo, project);
  std::optional<RootBranch> governance;
  auto gov = std::ranges::find_if(roots, [](const auto& root) { return root.role == threads::model::Role::governance; });
  if (gov != roots.end()) governance = RootBranch{gov->worktree, gov->branch};
  return propose_development(governance, RootBranch{governed->worktree, governed->branch}, trunk.branch, request.title,
                             request.body);
}

std::expected<DevelopmentProposal, CoreError> propose_development(const std::optional<RootBranch>& governance,
                                                                  const RootBranch& governed, const std::string& trunk,
                                                                  const std::string& title, const std::string& body) {
  if (util::text::is_blank(title)) return std::unexpected(CoreError::proposal_title_empty());
  DevelopmentProposal proposal{"", std::string(no_governance_root)};
  if (governance) {
    auto published = git::write::publish_and_propose(governance->worktree, governance->branch, std::nullopt, std::nullopt);
    proposal.governance = published ? std::move(*published) : failure_text(published.error());
  }
  auto published = git::write::publish_and_propose(governed.worktree, governed.branch, trunk, git::write::Proposal{title, body});
  if (!published) {
    diagnostics::warned(
        fmt::format("[propose] the governed root failed after the governance branch was handled: {}", proposal.governance));
    return std::unexpected(std::move(published.error()));
  }
  proposal.output = std::move(*published);
  return proposal;
}

}  // namespace mq::projects
