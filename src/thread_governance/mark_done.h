// Marking a governance task done on a branch of its own: cut `gov/done-<task>` from the trunk in a
// fresh worktree beside the thread's, have the engine on the application's PATH put the task in
// done there, commit, publish, propose, and retire the worktree. The thread's own governance
// worktree is never touched; the root's turn is held throughout.
#pragma once

#include "git/turns.h"
#include "util/core_error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mq::governance::mark_done {

enum class Outcome { proposed, already_done };

struct TaskDone {
  std::string branch;
  Outcome outcome = Outcome::proposed;
  std::optional<std::string> proposal;
  friend bool operator==(const TaskDone&, const TaskDone&) = default;
};

[[nodiscard]] nlohmann::ordered_json to_json(const TaskDone& done);

struct EngineAnswer {
  std::string transcript;
  std::optional<std::int32_t> code;
  bool changed = false;
  std::string file;
  // Why an exit-0 answer could not be read.
  std::optional<std::string> unreadable;
};

using EngineStep = std::function<EngineAnswer(const std::filesystem::path& folder, const std::string& task_id)>;
using ProposalStep = std::function<std::expected<std::string, CoreError>(const git::write::Held& held)>;

inline constexpr std::string_view not_installed = "quillaret task-status: not installed, so the task was left as it was";

// `quillaret task-status … --set done … --json` when `quillaret` is on the PATH; else the
// not-installed answer, with nothing run.
[[nodiscard]] EngineAnswer engine_on_path(const std::filesystem::path& folder, const std::string& task_id);

// Removes the worktree and its local branch; the worktree's path as text when anything was left.
[[nodiscard]] std::optional<std::string> retire(const std::filesystem::path& root, const std::filesystem::path& worktree,
                                                const std::string& branch);

// The text alone, or the text, a line feed and "the tree at {} could not be retired".
[[nodiscard]] std::string with_the_path(std::string text, const std::optional<std::string>& leftover);

[[nodiscard]] CoreError stopped(std::string step, std::string message, std::optional<std::string> worktree);

// The flow, with the branch cut from origin/<trunk>.
[[nodiscard]] std::expected<TaskDone, CoreError> chain(const std::filesystem::path& root, const std::string& task_id,
                                                       const std::string& trunk, const EngineStep& engine_step,
                                                       const ProposalStep& proposal_step);

[[nodiscard]] std::expected<TaskDone, CoreError> task_done(const std::filesystem::path& root, const std::string& task_id,
                                                           const std::string& trunk);

}  // namespace mq::governance::mark_done
