// Creating a project from a repository address: probe, clone, the engine's adoption of the clone,
// and the project made of the governance repository the engine puts beside it.
//
// Git runs without prompts (ssh in batch mode), so nothing waits for a question; engine and git
// block the calling task with no time-out.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "projects/project.h"
#include "projects/registry.h"
#include "util/core_error.h"

namespace mq::projects::from_repository {

using Path = std::filesystem::path;

// Set while a creation from a repository runs.
inline std::atomic<bool> in_flight{false};

// Whether the address answers (git ls-remote): emptyUrl for a blank one, repositoryUnreachable
// with git's text (credentials removed) otherwise. Writes nothing.
[[nodiscard]] std::expected<void, CoreError> probe(const std::string& url);

// The folders the application already carries: open project roots, then every root repository
// and worktree of the thread records and of the development records. noHomeDir, ioError.
[[nodiscard]] std::expected<std::vector<Path>, CoreError> known_repositories(const ProjectRegistry& registry);

// `<parent of clone>/<clone folder name>-engineering`.
[[nodiscard]] Path governance_root_of(const Path& clone);

// A failure after a successful clone, as adoptFailed naming the clone.
[[nodiscard]] CoreError left_behind(const Path& clone, const CoreError& error);

// Clones the address into `destination` (refused when not empty or inside a known repository),
// has the engine adopt it and creates the project at its governance root, the address (without
// credentials) as its source repository. What each failure leaves is the clone and what the
// engine wrote, from the adoption on.
[[nodiscard]] std::expected<Project, CoreError> bootstrap(ProjectRegistry& registry, const std::string& url,
                                                         const Path& destination, const std::vector<Path>& known,
                                                         const std::vector<std::string>& threads);

}  // namespace mq::projects::from_repository
