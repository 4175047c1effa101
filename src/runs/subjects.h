// The roots that count for a thread and what a chain-runner run is about: its subject, the
// requirement text the runner receives, the subject file's stem and its writing.
//
// Nothing here keeps state; every call reads the thread registry and the catalog again.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "developments/model.h"
#include "repo_commands/command_spec.h"
#include "threads/model.h"
#include "util/core_error.h"

namespace mq::threads::registry {
class ThreadRegistry;
}  // namespace mq::threads::registry

namespace mq::runs {

// The thread as the registry holds it, the developments catalog (empty when the thread names no
// development) and the roots that count: its development's when the catalog holds it, else its own.
struct ThreadRoots {
  threads::model::Thread thread;
  std::vector<developments::model::Development> developments;
  std::vector<threads::model::Root> roots;
};

// threadNotFound; the catalog's errors (noHomeDir, ioError).
[[nodiscard]] std::expected<ThreadRoots, CoreError> tuple_of(const threads::registry::ThreadRegistry& registry,
                                                             const std::string& thread_id);
// The same from a thread already in hand and the catalog folder.
[[nodiscard]] std::expected<ThreadRoots, CoreError> roots_of(threads::model::Thread thread,
                                                             const std::filesystem::path& developments_dir);

// The worktree of the first governance root; rootMissing (no governance root) without one.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> governance_root(const std::vector<threads::model::Root>& roots);
// The one governed root: governedRootMissing, governedRootAmbiguous.
[[nodiscard]] std::expected<threads::model::Root, CoreError> the_governed_root(
    const std::vector<threads::model::Root>& roots);

// What the governance model declares about a task identifier.
struct DeclaredByModel {
  std::string summary;
  std::string spec;
  std::vector<std::string> depends_on;
  std::vector<std::string> owns_resources;
  // (repository id, repository path)
  std::optional<std::pair<std::string, std::string>> repository;
};

// The words of the text (split at white space) joined by single spaces.
[[nodiscard]] std::string joined_words(std::string_view text);

// The requirement of a thread's chain-runner run: only for `vzk` not resuming; the statement's
// title words joined by single spaces, then an empty line and the trimmed body when not empty.
[[nodiscard]] std::optional<std::string> task_for(commands::RunKind kind, commands::RunMode mode,
                                                  const threads::model::Thread& thread,
                                                  const std::vector<developments::model::Development>& developments);

// The identifier, then each non-empty part (its trailing white space removed) after an empty line.
[[nodiscard]] std::string requirement_body(const std::string& identifier, const std::string& task_text,
                                           const std::string& task_description, const DeclaredByModel& declared);

// What a chain is about: the thread's own work, or a task of the general task list.
struct Subject {
  struct Task {
    std::string identifier;
    std::string text;
    std::string description;
    DeclaredByModel declared;
  };
  std::optional<Task> task;  // none: the thread

  [[nodiscard]] std::optional<std::string> requirement(
      const threads::model::Thread& thread,
      const std::vector<developments::model::Development>& developments) const;
};

// The thread id; with an identifier, "<thread id>-<identifier>" with every character other than
// an ASCII letter, digit, "_", "-" or "." turned into "_".
[[nodiscard]] std::string subject_file_stem(const std::string& thread_id, const std::optional<std::string>& identifier);

// Writes the text over the file, creating its folders. requirementUnwritable {path, reason}.
[[nodiscard]] std::expected<void, CoreError> write_task(const std::filesystem::path& path, const std::string& text);

}  // namespace mq::runs
