// Bringing a folder the governance engine already governs into the application: what the engine
// would write to bring it up to date and what would become of the project (probe), then the
// upgrade written when owed and the project opened or created (apply).
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "governance/model/model.h"
#include "projects/project.h"
#include "projects/registry.h"
#include "util/core_error.h"

namespace mq::projects::import {

using Path = std::filesystem::path;

struct ImportChange {
  std::string file;
  std::string what;
};
struct ImportStep {
  std::string to;
  std::vector<std::string> adrs;
  std::string title;
  std::vector<ImportChange> changes;
};
struct ImportRegenerate {
  std::string file;
  std::string why;
};

enum class DestinyState { existing, none, unreadable };

// What would become of the project.
struct ImportDestiny {
  DestinyState state = DestinyState::none;
  std::optional<std::string> name;
  bool already_open = false;
  std::optional<std::string> duplicate_of;
  std::optional<std::string> reason;
};

struct ImportReport {
  std::string from;
  bool stamped = false;
  std::string to;
  bool behind = false;
  std::vector<ImportStep> steps;
  std::vector<ImportRegenerate> regenerate;
  bool git = false;
  bool dirty = false;
  std::vector<std::string> dirty_entries;
  ImportDestiny project;
};

enum class OpenedHow { opened, created, already_open };

// One repository the model declares besides the governance repository itself.
struct ImportRepository {
  std::string id;
  std::string path;
  bool exists = false;
  bool already_external = false;
};

struct ImportOutcome {
  bool adapted = false;
  Project project;
  OpenedHow opened = OpenedHow::opened;
  std::vector<ImportRepository> repositories;
  std::vector<governance::model::ModelProblem> problems;
};

[[nodiscard]] nlohmann::ordered_json to_json(const ImportReport& report);
[[nodiscard]] nlohmann::ordered_json to_json(const ImportOutcome& outcome);

// The project name the folder's model declares (read from the engine, not the cache); none when
// there is no model or no name.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> declared_name(const Path& root);

// Changes nothing. notAGovernanceRepo when the folder is not governed; the engine's, the
// registry's and the declaration's errors (projectUnreadable only as the destiny).
[[nodiscard]] std::expected<ImportReport, CoreError> probe(const ProjectRegistry& registry, const Path& root);

// Under the lifecycle lock throughout: the upgrade written when owed (never into a dirty tree:
// upgradeDirty first; upgradeFailed with the engine's text when the write fails), then the
// project opened, answered as already open, or created under the model's name; then the model's
// other repositories and its problems.
[[nodiscard]] std::expected<ImportOutcome, CoreError> apply(ProjectRegistry& registry, const Path& root,
                                                            const std::vector<std::string>& threads);

// The model's repositories other than the governance one, each marked when the project already
// carries it as an outside folder (compared in canonical form).
[[nodiscard]] std::vector<ImportRepository> offer(const governance::model::GovernanceModel& model,
                                                  const Project& project);

}  // namespace mq::projects::import
