// The git runner: prepares git for a folder, runs it to completion and turns the outcome into
// text, a whole outcome or a yes/no/unknown probe answer.
//
// Every call blocks its thread until git ends (no time-out) and keeps no state; any thread may
// call. Failures are gitError values whose text begins with the step ("reading HEAD: ...") or, when
// git could not be started, "could not run git (step): reason".
#pragma once

#include "git/errors.h"
#include "util/process.h"
#include "util/result.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::git::worktree {

using Command = util::process::Command;
using Args = std::vector<std::string>;

// A yes/no answer that may be unknown (absent).
using Probe = std::optional<bool>;

// The whole outcome of a program run, read instead of failing on a non-zero exit.
struct ToolOutcome {
  // Trimmed standard output, then (when not empty) a line feed and the trimmed standard error.
  std::string detail;
  // The exit code; absent when a signal ended the program.
  std::optional<int> code;
  bool success = false;

  [[nodiscard]] static ToolOutcome of(const util::process::Output& output);
};

// "git" "-C" folder, with the variables that would point git at another repository removed.
[[nodiscard]] Command git(const std::filesystem::path& folder);

// Makes a command safe to run unattended: no terminal prompt, no credential dialog, no ask-pass
// helper, and ssh in batch mode unless the user chose an ssh command of their own.
void without_prompts(Command& command);

// Makes every path argument after "--" reach git as a literal path, never as a pattern, so that a
// file named "*" names only itself.
void literal_paths(Command& command);

// Runs the command; the standard output decoded (not trimmed) on exit code 0.
[[nodiscard]] std::expected<std::string, CoreError> run(const Command& command,
                                                        std::string_view step);

// `git(folder)` with `args` appended, then `run`.
[[nodiscard]] std::expected<std::string, CoreError> run_read(const std::filesystem::path& folder,
                                                             const Args& args,
                                                             std::string_view step);

// As run_read, without prompts, and a non-zero exit is an outcome rather than an error. Fails
// only when git could not be started.
[[nodiscard]] std::expected<ToolOutcome, CoreError> run_read_outcome(
    const std::filesystem::path& folder, const Args& args, std::string_view step);

// Yes on exit 0, no on exit 1, unknown otherwise (other codes, signals, git not started).
[[nodiscard]] Probe succeeds(const std::filesystem::path& folder, const Args& args);

// The error of a command that could not be started: "could not run {program} ({step}): {reason}".
[[nodiscard]] CoreError start_failure(std::string_view program, std::string_view step,
                                      const util::process::SpawnError& error);

}  // namespace mq::git::worktree
