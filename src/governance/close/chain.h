// Closing a governance task with the thread's own engine: validate the governance worktree,
// commit exactly the task's paths, push, propose, keep a closure record, then have the engine put
// the task in done with a second commit and push. The whole chain holds the root's turn.
#pragma once

#include "git/turns.h"
#include "governance/close/record.h"
#include "governance/engines/record.h"
#include "util/core_error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance::close {

inline constexpr std::string_view engine_minimum = "0.25.0";
inline constexpr std::string_view always_owned = "traceability/spec-index.yaml";

enum class EngineStep : std::uint8_t { check = 0, test = 1, index = 2, owned = 3, done = 4 };

// What one engine step gave back.
struct EngineAnswer {
  std::string transcript;
  std::optional<std::int32_t> code;  // present only when the engine exited
  // The owned step: the task's globs (none when the projection does not list it).
  std::vector<std::string> owned;
  // The done step: the answer's changed flag and written file; `unreadable` says why an exit-0
  // answer could not be read.
  bool changed = false;
  std::string file;
  std::optional<std::string> unreadable;
};

using EngineSteps = std::function<EngineAnswer(EngineStep step, const std::filesystem::path& folder)>;
using ProposalStep = std::function<std::expected<std::string, CoreError>(const git::write::Held& held)>;
using SaveStep = std::function<std::expected<void, CoreError>(const std::filesystem::path& path,
                                                              const ClosureRecord& record)>;

// The lane of a branch: the text before its first "/", when both sides of it hold text.
[[nodiscard]] std::optional<std::string> lane_of(std::string_view branch);

[[nodiscard]] CoreError stopped(std::string step, std::string message, std::optional<std::string> commit,
                                std::optional<std::string> proposal);

// The engine steps of the recorded engine at `engine_path`, for `task_id`.
[[nodiscard]] EngineSteps recorded_engine_steps(const std::string& engine_path, const std::string& task_id);

// The refusals on the engine record: closeEngineUnresolved without a usable record, engineTooOld
// without a version or below the minimum.
[[nodiscard]] std::expected<void, CoreError> usable(const std::optional<engines::EngineRecord>& record);

// The lane check, then the held chain.
[[nodiscard]] std::expected<TaskClose, CoreError> chain(const std::filesystem::path& root, const std::string& thread_id,
                                                        const std::string& task_id,
                                                        const engines::EngineRecord& engine,
                                                        const std::filesystem::path& record_path,
                                                        const EngineSteps& engine_steps,
                                                        const ProposalStep& proposal_step, const SaveStep& save_step);

// The thread's engine record, the record path, then the chain with the recorded engine, gh and
// the record file.
[[nodiscard]] std::expected<TaskClose, CoreError> task_close(const std::filesystem::path& root,
                                                             const std::string& thread_id,
                                                             const std::string& task_id);

}  // namespace mq::governance::close

namespace mq::governance {

// The file a task-status answer wrote, as a path relative to `root` for staging: a relative one
// is taken relative to the root, an absolute one must lie inside it. None for an empty file or
// one outside the root.
[[nodiscard]] std::optional<std::string> written_file_in(const std::filesystem::path& root, std::string_view file);

}  // namespace mq::governance
