// Gestures: one git or gh run of a write, made non-interactive, whose failure names its step.
#pragma once

#include "git/runner.h"
#include "git/turns.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mq::git::write {

struct Gesture {
  worktree::Command command;
  std::string program;  // "git" or "gh", as failure messages name it
  std::string step;     // "committing", "pushing the branch"
};

// git -C root with the arguments (repository-locating variables removed).
[[nodiscard]] Gesture git_gesture(const std::filesystem::path& root, worktree::Args args,
                                  std::string step);

// gh with the arguments, started in root.
[[nodiscard]] Gesture gh_gesture(const std::filesystem::path& root, worktree::Args args,
                                 std::string step);

// Runs a gesture for a caller that holds the turn. No prompts: git and gh fail instead of asking.
// Yields trimmed stdout, then a line feed and trimmed stderr when there is any. A non-zero exit
// or a signal is a gitError "{step}: {stderr, else stdout}"; a start failure
// "could not run {program} ({step}): {reason}".
[[nodiscard]] std::expected<std::string, CoreError> run_gesture_held_saying(const Held& held,
                                                                          const Gesture& gesture);

// Takes the turn of root for one gesture; the text is dropped.
[[nodiscard]] std::expected<void, CoreError> run_gesture(const std::filesystem::path& root,
                                                         const Gesture& gesture);

// A git command under a held turn with the step "merging the task's branch"; text dropped.
[[nodiscard]] std::expected<void, CoreError> run_gesture_held(const Held& held,
                                                              const worktree::Command& command);

// git with the arguments, no turn and no prompt settings: true only on exit code 0.
[[nodiscard]] bool exits_zero(const std::filesystem::path& root, const worktree::Args& args);

}  // namespace mq::git::write
