// Probing and applying the import of an engine-governed folder.
#include "projects/import.h"

#include "git/worktree.h"
#include "governance/engine/model_query.h"
#include "governance/engine/upgrade.h"
#include "projects/create.h"
#include "projects/lifecycle.h"
#include "util/result.h"

#include <algorithm>

namespace mq::projects::import {
namespace {

using governance::engine::UpgradeReport;

// Brings a governed folder in through two entry points that share their readings. probe joins the
// engine's upgrade report with the destiny read from the folder's declaration and the registry,
// and writes nothing. apply takes the lifecycle lock, reads the report again, writes the upgrade
// if the folder is behind, and only then opens or creates the project, so the model offered at the
// end is the upgraded one. The to_json functions turn both results into JSON with keys in
// insertion order.
nlohmann::ordered_json to_json(const ImportStep& step) {
  // Made an array explicitly: a default JSON value is null, and a step without changes has to come
  // out as `[]`.
  nlohmann::ordered_json changes = nlohmann::ordered_json::array();
  for (const auto& change : step.changes) changes.push_back({{"file", change.file}, {"what", change.what}});
  return {{"to", step.to}, {"adrs", step.adrs}, {"title", step.title}, {"changes", std::move(changes)}};
}

std::string_view to_string(DestinyState state) {
  switch (state) {
    case DestinyState::existing: return "existing";
    case DestinyState::none: return "none";
    case DestinyState::unreadable: return "unreadable";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new enumerator is left out.
  return "none";
}

std::string_view to_string(OpenedHow how) {
  switch (how) {
    case OpenedHow::opened: return "opened";
    case OpenedHow::created: return "created";
    case OpenedHow::already_open: return "alreadyOpen";
  }
  return "opened";
}

// The engine's steps, field by field, nothing added, dropped or reordered.
std::vector<ImportStep> relate(const UpgradeReport& report) {
  std::vector<ImportStep> steps;
  for (const auto& step : report.steps) {
    ImportStep out{.to = step.to, .adrs = step.adr, .title = step.title, .changes = {}};
    for (const auto& change : step.changes) out.changes.push_back(ImportChange{change.file, change.what});
    steps.push_back(std::move(out));
  }
  return steps;
}

std::vector<ImportRegenerate> regenerated(const UpgradeReport& report) {
  std::vector<ImportRegenerate> out;
  for (const auto& item : report.regenerate) out.push_back(ImportRegenerate{item.file, item.why});
  return out;
}

std::expected<UpgradeReport, CoreError> governed_report(const Path& root) {
  MQ_ASSIGN_OR_RETURN(auto report, governance::engine::upgrade_report(root.string()));
  // Two different outcomes: an engine error was already returned above, while a successful call
  // without a report means the folder is not governed.
  if (!report) return std::unexpected(CoreError::not_a_governance_repo(store::display(root)));
  return std::move(*report);
}

// Maps the result of reading the declaration to a state. A readable one is `existing`, notAProject
// is `none`, projectUnreadable becomes a state with its reason, and other errors are passed on as
// errors.
std::expected<ImportDestiny, CoreError> destiny_of(const ProjectRegistry& registry, const Path& root) {
  auto declared = store::read(root);
  if (declared) {
    MQ_ASSIGN_OR_RETURN(auto other, registry.duplicate_of(declared->id, root));
    // A duplicate is answered before the open check, so already_open stays false here: the id may
    // be open, but from the other folder.
    if (other) {
      return ImportDestiny{.state = DestinyState::existing, .name = declared->name, .duplicate_of = std::move(other)};
    }
    MQ_ASSIGN_OR_RETURN(const bool open, registry.is_open(declared->id));
    return ImportDestiny{.state = DestinyState::existing, .name = declared->name, .already_open = open};
  }
  const auto kind = declared.error().kind();
  if (kind == "notAProject") {
    // Without a declaration the name comes from the engine's model, the same source open_or_create
    // uses when it creates. It may be absent, and probe still succeeds.
    MQ_ASSIGN_OR_RETURN(auto name, declared_name(root));
    return ImportDestiny{.state = DestinyState::none, .name = std::move(name)};
  }
  if (kind == "projectUnreadable") {
    return ImportDestiny{.state = DestinyState::unreadable,
                         .reason = declared.error().data()["reason"].get<std::string>()};
  }
  return std::unexpected(std::move(declared.error()));
}

struct Opened {
  Project project;
  OpenedHow how;
};

// Takes the guard as a parameter because the caller already holds the lifecycle lock; it is handed
// on to open_locked and create_locked_with. Unlike destiny_of, it treats an unreadable declaration
// as an error, so no new project is created over it.
std::expected<Opened, CoreError> open_or_create(const LifecycleGuard& held, ProjectRegistry& registry,
                                                const Path& root, const std::vector<std::string>& threads) {
  auto declared = store::read(root);
  if (declared) {
    MQ_ASSIGN_OR_RETURN(const auto other, registry.duplicate_of(declared->id, root));
    MQ_ASSIGN_OR_RETURN(const bool open, registry.is_open(declared->id));
    // Already open counts only when no other folder carries the id. With a duplicate, control
    // falls through to open_locked, which deals with it.
    if (!other && open) {
      MQ_ASSIGN_OR_RETURN(const auto state, machine::load(declared->id));
      // Nothing is opened again; the answer is composed from the declaration and the saved state.
      return Opened{compose(root, *declared, state, threads, std::nullopt), OpenedHow::already_open};
    }
    MQ_ASSIGN_OR_RETURN(auto project, open_locked(held, registry, root, threads));
    return Opened{std::move(project), OpenedHow::opened};
  }
  if (declared.error().kind() != "notAProject") return std::unexpected(std::move(declared.error()));
  MQ_ASSIGN_OR_RETURN(const auto name, declared_name(root));
  // probe can show a missing name, but a project cannot be created without one.
  if (!name) return std::unexpected(creation::nameless(root));
  MQ_ASSIGN_OR_RETURN(auto project,
                      create_locked_with(held, registry, {.root = root, .name = *name, .description = ""}, threads));
  return Opened{std::move(project), OpenedHow::created};
}

}  // namespace

nlohmann::ordered_json to_json(const ImportReport& report) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const auto& step : report.steps) steps.push_back(to_json(step));
  nlohmann::ordered_json regenerate = nlohmann::ordered_json::array();
  for (const auto& item : report.regenerate) regenerate.push_back({{"file", item.file}, {"why", item.why}});
  nlohmann::ordered_json destiny = nlohmann::ordered_json::object();
  destiny["state"] = to_string(report.project.state);
  // The name key is present even without a name, as null, whereas duplicateOf and reason are left
  // out when unset.
  destiny["name"] = report.project.name ? nlohmann::ordered_json(*report.project.name) : nlohmann::ordered_json(nullptr);
  destiny["alreadyOpen"] = report.project.already_open;
  if (report.project.duplicate_of) destiny["duplicateOf"] = *report.project.duplicate_of;
  if (report.project.reason) destiny["reason"] = *report.project.reason;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["from"] = report.from;
  out["stamped"] = report.stamped;
  out["to"] = report.to;
  out["behind"] = report.behind;
  out["steps"] = std::move(steps);
  out["regenerate"] = std::move(regenerate);
  out["git"] = report.git;
  out["dirty"] = report.dirty;
  out["dirtyEntries"] = report.dirty_entries;
  out["project"] = std::move(destiny);
  return out;
}

nlohmann::ordered_json to_json(const ImportOutcome& outcome) {
  nlohmann::ordered_json repositories = nlohmann::ordered_json::array();
  for (const auto& repository : outcome.repositories) {
    repositories.push_back({{"id", repository.id},
                            {"path", repository.path},
                            {"exists", repository.exists},
                            {"alreadyExternal", repository.already_external}});
  }
  nlohmann::ordered_json problems = nlohmann::ordered_json::array();
  for (const auto& problem : outcome.problems) {
    problems.push_back({{"file", problem.file}, {"what", problem.what}, {"message", problem.message}});
  }
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["adapted"] = outcome.adapted;
  out["project"] = projects::to_json(outcome.project);
  out["opened"] = to_string(outcome.opened);
  out["repositories"] = std::move(repositories);
  out["problems"] = std::move(problems);
  return out;
}

std::expected<std::optional<std::string>, CoreError> declared_name(const Path& root) {
  MQ_ASSIGN_OR_RETURN(const auto model, governance::engine::model(root));
  // An empty name is treated like a missing model, so callers have a single case to test.
  if (!model || model->project.name.empty()) return std::optional<std::string>();
  return std::optional<std::string>(model->project.name);
}

std::expected<ImportReport, CoreError> probe(const ProjectRegistry& registry, const Path& root) {
  MQ_ASSIGN_OR_RETURN(const auto report, governed_report(root));
  // Runs only for a governed folder, since a missing report has already returned. The lifecycle
  // lock is not taken here, so the answer can be outdated by the time of apply, which reads
  // everything afresh.
  MQ_ASSIGN_OR_RETURN(auto destiny, destiny_of(registry, root));
  return ImportReport{
      .from = report.from,
      .stamped = report.stamped,
      .to = report.to,
      .behind = report.behind,
      .steps = relate(report),
      .regenerate = regenerated(report),
      .git = report.tree.git,
      .dirty = report.tree.dirty,
      .dirty_entries = report.tree.entries,
      .project = std::move(destiny),
  };
}

std::expected<ImportOutcome, CoreError> apply(ProjectRegistry& registry, const Path& root,
                                              const std::vector<std::string>& threads) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  // Read under the lock rather than taken from an earlier probe, so the behind and dirty checks
  // use the tree as it is now.
  MQ_ASSIGN_OR_RETURN(const auto report, governed_report(root));
  if (report.behind) {
    // The upgrade writes into files the user edits: never over uncommitted changes.
    if (report.tree.dirty) return std::unexpected(CoreError::upgrade_dirty(report.tree.entries));
    // The macro returns when the engine call itself fails; a call that ran but did not succeed
    // becomes upgradeFailed below. In both cases the project has not been opened or created yet.
    MQ_ASSIGN_OR_RETURN(const auto written, governance::engine::upgrade_write(root.string()));
    if (!written.success) return std::unexpected(CoreError::upgrade_failed(written.text));
  }
  MQ_ASSIGN_OR_RETURN(auto opened, open_or_create(held, registry, root, threads));
  // The governance checkout holds the slots of the repositories it governs: as on every opening,
  // slots it already shows as untracked are hidden now.
  git::worktree::exclude_ours_at_top(root);
  // The report predates the upgrade, and a failed write has already returned, so `behind` here
  // means that the upgrade was written.
  ImportOutcome outcome{.adapted = report.behind, .project = std::move(opened.project), .opened = opened.how};
  // Queried after the upgrade and the opening. A folder without a model still succeeds, with empty
  // repositories and problems.
  MQ_ASSIGN_OR_RETURN(const auto model, governance::engine::model(root));
  if (model) {
    outcome.problems = model->problems;
    outcome.repositories = offer(*model, outcome.project);
  }
  return outcome;
}

std::vector<ImportRepository> offer(const governance::model::GovernanceModel& model, const Project& project) {
  std::vector<Path> externals;
  for (const auto& external : project.externals) {
    const Path stored(external.path);
    // A relative external is resolved against the project root, not the process's folder. With
    // root `/work/p`, the stored `../lib` becomes `/work/p/../lib`, which canonical form can match
    // with `/work/lib`.
    externals.push_back(store::canonical(stored.is_absolute() ? stored : Path(project.root) / stored));
  }
  std::vector<ImportRepository> offered;
  for (const auto& repository : model.repositories) {
    if (repository.role == "governance") continue;
    // A repository without a path is still offered but never marked as carried, and the check for
    // empty comes first so that no empty path is canonicalised.
    const bool carried = !repository.path.empty() &&
                         std::ranges::find(externals, store::canonical(repository.path)) != externals.end();
    offered.push_back(ImportRepository{
        .id = repository.id, .path = repository.path, .exists = repository.exists, .already_external = carried});
  }
  return offered;
}

}  // namespace mq::projects::import
