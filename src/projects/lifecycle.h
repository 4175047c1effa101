// The lifecycle of projects: open, create, update, delete, the threads a project lists (move,
// adopt, claimed), the recent list, and the root under which a project's threads get worktrees.
//
// Operations that read, change and write a project's files hold the registry's lifecycle lock for
// their whole length; a `..._locked` variant is for a caller that holds it already (and proves it
// with its guard), so nothing locks twice. Any thread; each blocks on file I/O (and git for a trunk).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "developments/model.h"
#include "projects/project.h"
#include "projects/registry.h"
#include "util/core_error.h"

namespace mq::projects {

using Path = std::filesystem::path;
using LifecycleGuard = ProjectRegistry::LifecycleGuard;

// Opens the folder: its declaration read, then either a copy of a project open elsewhere (answered
// with `duplicateOf`, nothing written) or its state (fresh when none) saved open with
// `lastOpenedAt` now, and the project marked open; then, when the folder is the top of a git
// checkout, that checkout is made to ignore the application's own folders (the worktree slots
// among them; a failure only warns). Errors: rootMissing, notAProject,
// projectUnreadable, ioError, noHomeDir, poisoned.
[[nodiscard]] std::expected<Project, CoreError> open(ProjectRegistry& registry, const Path& root,
                                                     const std::vector<std::string>& known);
[[nodiscard]] std::expected<Project, CoreError> open_locked(const LifecycleGuard& held, ProjectRegistry& registry,
                                                            const Path& root, const std::vector<std::string>& known);

// Makes the folder a project with a new id and opens it. Refuses a folder that is not a directory
// (rootMissing) or already a project (projectExists) before writing anything. What was written
// stays when a later step fails.
[[nodiscard]] std::expected<Project, CoreError> create(ProjectRegistry& registry, const Path& root,
                                                       const std::string& name, const std::string& description,
                                                       const std::vector<std::string>& known);
[[nodiscard]] std::expected<Project, CoreError> create_from_repository(ProjectRegistry& registry, const Path& root,
                                                                       const std::string& name,
                                                                       const std::vector<std::string>& known,
                                                                       const std::string& source_repository);
struct CreateOptions {
  Path root;
  std::string name;
  std::string description;
  std::optional<std::string> source_repository;
};
[[nodiscard]] std::expected<Project, CoreError> create_locked_with(const LifecycleGuard& held,
                                                                   ProjectRegistry& registry,
                                                                   const CreateOptions& options,
                                                                   const std::vector<std::string>& known);

// Applies the changes to the declaration (written whatever changed) and a given view to the state.
// A trunk is trimmed; blank removes it; one git refuses fails with trunkInvalid before anything
// is written. Errors: projectMissing, trunkInvalid, those of reading and writing, poisoned.
[[nodiscard]] std::expected<Project, CoreError> update(ProjectRegistry& registry, const std::string& id,
                                                       const ProjectUpdate& changes,
                                                       const std::vector<std::string>& known);

// Forgets the project's state and closes it; with `delete_files` also removes the folder's
// `.morvaquentis` (never anything else of the folder). Threads are not touched.
enum class DeleteFiles { keep, remove };
[[nodiscard]] std::expected<void, CoreError> delete_project(ProjectRegistry& registry, const std::string& id,
                                                            DeleteFiles files);

// Takes the thread out of every project that lists it (each saved), then, with a target, adopts it
// there; a target without state fails with projectMissing after the thread left its old projects.
[[nodiscard]] std::expected<void, CoreError> move_thread(ProjectRegistry& registry, const std::string& thread_id,
                                                         const std::optional<std::string>& target);

// Appends the thread to the project's threads (once), first dropping from its threads and folders
// every id that is neither this thread nor in `known` (nothing when `known` is empty); saves.
// projectMissing when the project has no state.
[[nodiscard]] std::expected<void, CoreError> adopt_thread(ProjectRegistry& registry, const std::string& project_id,
                                                          const std::string& thread_id,
                                                          const std::vector<std::string>& known);
[[nodiscard]] std::expected<void, CoreError> adopt_thread_locked(const LifecycleGuard& held,
                                                                 const std::string& project_id,
                                                                 const std::string& thread_id,
                                                                 const std::vector<std::string>& known);

// The ids of `known` that some state lists, over every state in listing order (twice when two
// projects list a thread).
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> claimed_threads(const std::vector<std::string>& known);

// Every project known on this machine, most recently opened first.
[[nodiscard]] std::expected<std::vector<ProjectRef>, CoreError> recent();

// A new random id (lower-case hyphenated UUID).
[[nodiscard]] std::string new_id();

// The repository of the development's first governance root.
[[nodiscard]] std::optional<std::string> governance_clone(const developments::model::Development& development);

// The project's listed threads that `known` holds; empty without a state.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> project_thread_ids(
    const std::string& project_id, const std::vector<std::string>& known);

// The base folder of new thread worktrees: none without a project, else the project's root from
// its state; projectMissing when it has none.
[[nodiscard]] std::expected<std::optional<Path>, CoreError> workspace_for(const std::optional<std::string>& project_id);

}  // namespace mq::projects
