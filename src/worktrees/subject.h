// What a project offers to orphan work: its worktree base and the repositories whose folders may
// sit under `<base>/.worktrees`, and the shape check every path handed in must pass.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/core_error.h"

namespace mq::governance {
class Cache;
}  // namespace mq::governance

namespace mq::worktrees::orphans {

using Path = std::filesystem::path;

struct OfferedRepository {
  std::string name;  // its folder name under `.worktrees`
  Path path;
  friend bool operator==(const OfferedRepository&, const OfferedRepository&) = default;
};

struct Subject {
  std::string project_id;
  Path base;
  // No two share a folder name: the first to claim one keeps it.
  std::vector<OfferedRepository> repositories;

  [[nodiscard]] Path worktrees_root() const { return base / ".worktrees"; }
  // The repository folder name when `path` is `<base>/.worktrees/<repository folder>/<name>`
  // for an offered repository, compared as path text. A path with an empty, "." or ".."
  // component is never offered: textually `…/.worktrees/app/..` would pass, yet it names the
  // whole `.worktrees` folder.
  [[nodiscard]] std::optional<std::string> offered_shape(const Path& path) const;
  [[nodiscard]] const OfferedRepository* repository_named(const std::string& name) const;
};

// Adds (folder name, path) unless the path has no usable last component or its folder name is
// already taken. Used while building a subject.
void offer(std::vector<OfferedRepository>& offered, const Path& path);

// The project's subject: its root, then its declared externals, each folder followed by the
// governance root and repositories of its model (a model that cannot be read is warned and
// names none). Errors: the state's load error, projectMissing, projectNotOpen. Any thread;
// blocks while the engine answers for a model the cache does not hold.
[[nodiscard]] std::expected<Subject, CoreError> orphans_subject(governance::Cache& cache,
                                                                const std::string& project_id);

}  // namespace mq::worktrees::orphans
