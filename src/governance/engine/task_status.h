// Marking a governance task done through the engine (`task-status … --set done … --json`), and
// the command that runs the engine's specification tests.
#pragma once

#include "governance/engine/runner.h"
#include "repo_commands/command_spec.h"
#include "util/core_error.h"
#include "util/process.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mq::governance::engine {

struct TaskStatusDocument {
  bool changed = false;
  std::string file;
};

struct TaskStatusOutcome {
  std::string transcript;
  // From the answer; absent when there is no readable answer.
  std::optional<std::string> file;
  std::optional<std::int32_t> code;
  std::optional<bool> changed;
  // Why an exit-0 answer could not be read. Kept so that no caller takes an unreadable answer for
  // "nothing changed"; it never reaches the window.
  std::optional<std::string> unreadable;
};

// Runs `command` (an engine command without arguments) with "task-status --id <task> --set done
// -d <dir> --json". Never fails: everything shows in the outcome.
[[nodiscard]] TaskStatusOutcome task_status_json_via(util::process::Command command,
                                                     const std::filesystem::path& dir, std::string_view task);
// The same with an engine given by path.
[[nodiscard]] TaskStatusOutcome task_status_json_at(const Registered& engine, const std::filesystem::path& dir,
                                                    std::string_view task);

// The engine's test command (gate "0.14.0"): "quillaret test".
[[nodiscard]] std::expected<commands::CommandSpec, CoreError> test_command();
// The command that runs `engine`'s tests: its program, its leading args and "test".
[[nodiscard]] commands::CommandSpec test_spec_from(const Registered& engine);

}  // namespace mq::governance::engine
