// Trunk resolution and the trunk-based development queries.
#include "projects/trunks.h"

#include <fmt/format.h>

#include <algorithm>

#include "developments/catalog.h"
#include "diagnostics/diagnostics.h"
#include "git/path_key.h"
#include "governance/engine/model_query.h"
#include "governance/launch/plan.h"
#include "paths/paths.h"
#include "projects/lifecycle.h"
#include "projects/machine.h"
#include "projects/store.h"
#include "util/result.h"
#include "util/text.h"

namespace mq::projects {

namespace {

// Works out the trunk branch for governed repositories and answers the window's questions about
// launches and mounted developments. Trunks all come from repository_trunk, fed with a governance
// model from trunk_model and a Project composed from the declaration and the machine state. The
// queries that take a ProjectRegistry lock its lifecycle first and hold it until they return, so
// state, declaration and record are read under one hold; auto_propose_trunks runs without it. A
// failed read of the state or the declaration ends a query with its error, while an unreadable
// model only costs the branches it would have named.
nlohmann::ordered_json source_json(TrunkSource source) { return std::string(trunk_source_word(source)); }

// Planned roots carry their role as text, so this is an exact, case-sensitive match; the roots of
// a development record are tested against the Role enum instead.
bool is_governance(const std::string& role) { return role == "governance"; }

}  // namespace

nlohmann::ordered_json to_json(const DevelopmentTrunk& trunk) {
  // The Trunk is flattened: its branch and the word for its source sit beside the repo as two
  // plain keys, not in a nested object.
  return {{"repo", trunk.repo}, {"trunk", trunk.trunk.branch}, {"trunkSource", source_json(trunk.trunk.source)}};
}

nlohmann::ordered_json to_json(const ProposedBranch& branch) {
  return {{"repository", branch.repository},
          {"branch", branch.branch},
          {"trunk", branch.trunk.branch},
          {"trunkSource", source_json(branch.trunk.source)}};
}

nlohmann::ordered_json to_json(const LaunchOffer& offer) {
  return {{"governanceRoot", offer.governance_root},
          {"sets", governance::launch::array_json(offer.sets)},
          {"problems", governance::launch::array_json(offer.problems)}};
}

std::optional<governance::model::GovernanceModel> trunk_model(const std::optional<std::filesystem::path>& root) {
  if (!root) return std::nullopt;
  auto model = governance::engine::model(*root);
  // A successful answer is passed on as it is, even when it holds no model, so only a real read
  // error reaches the warning below.
  if (model) return std::move(*model);
  diagnostics::warned(fmt::format(
      "[trunk] the governance model of '{}' could not be read, so each trunk falls back to the project's: {}",
      root->string(), model.error().to_string()));
  return std::nullopt;
}

// Source and branch are chosen together, so the result also tells where the name came from. With
// no model and a project trunk of "release" it gives "release" with source project; with neither
// it gives "main" with source default_.
Trunk repository_trunk(const std::optional<governance::model::GovernanceModel>& model, const std::string& repository,
                       const Project& project) {
  if (model) {
    for (const auto& entry : model->repositories) {
      // Paths go through same_path because two spellings can mean one folder. A matching entry
      // with a blank branch does not end the search: if the same path is listed twice, first blank
      // and then "develop", the result is "develop".
      if (git::worktree::same_path(entry.path, repository) && !util::text::is_blank(entry.default_branch)) {
        return Trunk{entry.default_branch, TrunkSource::model};
      }
    }
  }
  // The blank test only decides whether the setting counts; the name itself is returned as stored,
  // without trimming.
  if (project.trunk && !util::text::is_blank(*project.trunk)) return Trunk{*project.trunk, TrunkSource::project};
  return Trunk{"main", TrunkSource::default_};
}

std::vector<PlannedTrunk> plan_trunks(const std::vector<governance::launch::PlannedRoot>& roots,
                                      const std::optional<governance::model::GovernanceModel>& model,
                                      const Project& project) {
  std::vector<PlannedTrunk> out;
  for (const auto& root : roots) {
    if (is_governance(root.role)) continue;
    // The result is labelled with the plan's repository text, which development_launch_branches
    // matches on later, but the model is searched by the root's path, since its entries are
    // compared as paths.
    out.push_back(PlannedTrunk{root.repository, repository_trunk(model, root.path, project)});
  }
  return out;
}

std::expected<Project, CoreError> trunk_project(const machine::MachineState& state) {
  // A declaration that cannot be read fails the caller's query here, so a broken project file is
  // not mistaken for one without a trunk setting.
  MQ_ASSIGN_OR_RETURN(const auto declared, store::read(state.root_path()));
  return compose(state.root_path(), declared, state, {}, std::nullopt);
}

CoreError not_of_project(const std::string& development_id, const std::string& project_id) {
  return CoreError::development_plan_unusable(development_id,
                                              fmt::format("it does not belong to the project '{}'", project_id));
}

// The order of the checks decides which error the caller sees: unknown project, no home folder, no
// record, then a record that this project does not list. An id the project lists but whose record
// is gone therefore gives development_missing.
std::expected<ListedDevelopment, CoreError> listed_development(const std::string& project_id,
                                                               const std::string& development_id) {
  MQ_ASSIGN_OR_RETURN(auto state, machine::load(project_id));
  // Loading can succeed and still find nothing; that case becomes project_missing, while real load
  // errors have already been returned as they were.
  if (!state) return std::unexpected(CoreError::project_missing(project_id));
  MQ_ASSIGN_OR_RETURN(const auto home, paths::quillaret_home());
  auto record = developments::catalog::read(home / "developments", development_id);
  if (!record) return std::unexpected(CoreError::development_missing(development_id));
  if (std::ranges::find(state->development_ids, development_id) == state->development_ids.end()) {
    return std::unexpected(not_of_project(development_id, project_id));
  }
  return ListedDevelopment{std::move(*state), std::move(*record)};
}

// Looks for role-sets in the project root first and then in its externals, in declared order. If
// the root reports only problems and an external offers two sets, the external wins; if no folder
// has sets, the first report found is returned so that its problems can be shown.
std::expected<LaunchOffer, CoreError> launch_sets(ProjectRegistry& registry, const std::string& project_id) {
  // The value is not used again, but it must stay in scope: the lifecycle lock is held for as long
  // as it lives.
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(const auto state, machine::load(project_id));
  if (!state) return std::unexpected(CoreError::project_missing(project_id));
  MQ_ASSIGN_OR_RETURN(const auto declared, store::read(state->root_path()));
  std::vector<std::filesystem::path> candidates = {state->root_path()};
  for (const auto& external : declared.externals) {
    const std::filesystem::path path(external.path);
    // A relative external is meant from the project root, not from the process's working
    // directory: with root /w/app, "../gov" becomes /w/app/../gov.
    candidates.push_back(path.is_absolute() ? path : state->root_path() / path);
  }
  std::optional<LaunchOffer> first;
  for (const auto& folder : candidates) {
    std::error_code ignored;
    // The error_code overload does not throw, so an external that is missing or cannot be examined
    // is just skipped.
    if (!std::filesystem::is_directory(folder, ignored)) continue;
    // An error from the engine ends the whole query, even if a later folder could have offered
    // sets; a folder that gives no report is passed over.
    MQ_ASSIGN_OR_RETURN(auto report, governance::launch::plan_raw(folder));
    if (!report) continue;
    LaunchOffer offer{folder.string(), std::move(report->sets), std::move(report->problems)};
    if (!offer.sets.empty()) return offer;
    // Only the earliest report without sets is kept; later ones do not replace it.
    if (!first) first = std::move(offer);
  }
  // With no report from any folder this is still a success: an offer with an empty root, no sets
  // and no problems.
  return first.value_or(LaunchOffer{});
}

std::expected<std::vector<DevelopmentTrunk>, CoreError> development_trunks(ProjectRegistry& registry,
                                                                           const std::string& project_id,
                                                                           const std::string& development_id) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(const auto listed, listed_development(project_id, development_id));
  MQ_ASSIGN_OR_RETURN(const auto project, trunk_project(listed.state));
  std::vector<DevelopmentTrunk> out;
  const auto clone = governance_clone(listed.record);
  // A record without a governance clone gives no model and no warning, and its trunks then come
  // from the project or from "main".
  const auto model = trunk_model(clone ? std::optional<std::filesystem::path>(*clone) : std::nullopt);
  // A record that has no roots yet counts as one with an empty list, so the query succeeds with no
  // trunks.
  for (const auto& root : listed.record.roots.value_or(std::vector<developments::model::DevelopmentRoot>{})) {
    if (root.role != threads::model::Role::governed) continue;
    out.push_back(DevelopmentTrunk{root.repo, repository_trunk(model, root.repo, project)});
  }
  return out;
}

std::expected<std::vector<ProposedBranch>, CoreError> development_launch_branches(ProjectRegistry& registry,
                                                                                  const std::string& project_id,
                                                                                  const std::string& development_id,
                                                                                  const std::string& governance_root,
                                                                                  const std::string& role_set_id) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(const auto listed, listed_development(project_id, development_id));
  const auto& record = listed.record;
  MQ_ASSIGN_OR_RETURN(const auto report,
                      governance::launch::plan(governance_root, {.set = role_set_id,
                                                                 .artifact = record.artifact,
                                                                 .id = record.id,
                                                                 .title = record.name}));
  // The engine can answer without a plan; the branches come from that plan, so this has to be an
  // error and not an empty list.
  if (!report.plan) {
    return std::unexpected(CoreError::development_plan_unusable(
        record.id, fmt::format("the engine published no plan for the role-set '{}'", role_set_id)));
  }
  MQ_ASSIGN_OR_RETURN(const auto project, trunk_project(listed.state));
  // The model is read from the governance root the caller chose, the same one the plan came from,
  // and not from the development's own clone as in development_trunks.
  const auto model = trunk_model(std::filesystem::path(governance_root));
  const auto planned = plan_trunks(report.plan->roots, model, project);
  std::vector<ProposedBranch> out;
  for (const auto& root : report.plan->roots) {
    if (is_governance(root.role)) continue;
    // Matching is by repository text, so if two planned roots name the same repository, both take
    // the trunk worked out for the first.
    auto found = std::ranges::find_if(planned, [&](const PlannedTrunk& p) { return p.repository == root.repository; });
    out.push_back(ProposedBranch{root.repository, root.branch,
                                 found != planned.end() ? found->trunk : repository_trunk(model, root.path, project)});
  }
  return out;
}

// Has three outcomes: an error when states, declaration or home folder cannot be read, an empty
// optional when nothing should be proposed, and otherwise the list.
std::expected<std::optional<std::vector<std::pair<std::string, Trunk>>>, CoreError> auto_propose_trunks(
    const std::string& development_id) {
  using Result = std::optional<std::vector<std::pair<std::string, Trunk>>>;
  MQ_ASSIGN_OR_RETURN(const auto states, machine::load_all());
  // Only the development is known here, so its project is found by searching the states; the first
  // one that lists the id is used.
  auto state = std::ranges::find_if(states, [&](const machine::MachineState& s) {
    return std::ranges::find(s.development_ids, development_id) != s.development_ids.end();
  });
  if (state == states.end()) return Result();
  MQ_ASSIGN_OR_RETURN(const auto declared, store::read(state->root_path()));
  if (declared.auto_propose != true) return Result();
  // Composed directly from the declaration read above for the autoPropose check; trunk_project
  // would read it a second time.
  const auto project = compose(state->root_path(), declared, *state, {}, std::nullopt);
  MQ_ASSIGN_OR_RETURN(const auto home, paths::quillaret_home());
  const auto record = developments::catalog::read(home / "developments", development_id);
  // A missing record means nothing to propose, unlike in listed_development, where it is an error.
  if (!record) return Result();
  const auto clone = governance_clone(*record);
  const auto model = trunk_model(clone ? std::optional<std::filesystem::path>(*clone) : std::nullopt);
  std::vector<std::pair<std::string, Trunk>> out;
  for (const auto& root : record->roots.value_or(std::vector<developments::model::DevelopmentRoot>{})) {
    if (root.role == threads::model::Role::governed) out.emplace_back(root.repo, repository_trunk(model, root.repo, project));
  }
  // A development without governed roots gives a present but empty list, which callers can tell
  // apart from the empty optional.
  return Result(std::move(out));
}

}  // namespace mq::projects
