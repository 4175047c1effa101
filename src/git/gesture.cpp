// Running gestures without prompts.
#include "git/gesture.h"

#include "git/text.h"

#include <fmt/format.h>

namespace mq::git::write {
namespace {

// The run blocks until the program ends, so a question nobody can answer would stall it. The two
// variables are read by gh and do nothing for git, which lets one function serve both programs.
void prepare_unattended(worktree::Command& command) {
  worktree::without_prompts(command);
  command.env_set.emplace_back("GH_PROMPT_DISABLED", "1");
  command.env_set.emplace_back("GH_NO_UPDATE_NOTIFIER", "1");
}

}  // namespace

// Only describes the command; nothing runs until the result is given to one of the run functions.
// `step` becomes the start of the error message.
Gesture git_gesture(const std::filesystem::path& root, worktree::Args args, std::string step) {
  worktree::Command command = worktree::git(root);
  command.args.insert(command.args.end(), args.begin(), args.end());
  return Gesture{.command = std::move(command), .program = "git", .step = std::move(step)};
}

Gesture gh_gesture(const std::filesystem::path& root, worktree::Args args, std::string step) {
  worktree::Command command;
  command.program = "gh";
  command.args = std::move(args);
  // gh finds its repository from the folder it runs in, so the root is passed this way.
  command.working_folder = root;
  return Gesture{.command = std::move(command), .program = "gh", .step = std::move(step)};
}

// The unused Held argument makes callers show that they are already inside holding().
std::expected<std::string, CoreError> run_gesture_held_saying(const Held& /*held*/,
                                                              const Gesture& gesture) {
  // A copy is changed, so the caller's gesture stays as it was and can be run again.
  worktree::Command command = gesture.command;
  prepare_unattended(command);
  auto output = util::process::run(command);
  if (!output) {
    return std::unexpected(worktree::start_failure(gesture.program, gesture.step, output.error()));
  }
  const std::string out = text::decode_trimmed(output->out);
  const std::string err = text::decode_trimmed(output->err);
  if (output->termination.exit_code != 0) {
    // Stderr is preferred, but a program that explains its failure only on stdout still gets its
    // text into the error.
    return std::unexpected(
        git_error(fmt::format("{}: {}", gesture.step, err.empty() ? out : err)));
  }
  // Output "a" with stderr "b" gives "a\nb"; if one is empty, the other is returned without a
  // stray newline.
  if (err.empty()) return out;
  return out.empty() ? err : out + "\n" + err;
}

std::expected<void, CoreError> run_gesture(const std::filesystem::path& root,
                                           const Gesture& gesture) {
  // Takes the hold itself for the length of the run. Code that already has a Held passes it to the
  // held variants instead.
  return holding(root, [&](const Held& held) -> std::expected<void, CoreError> {
    MQ_TRY(run_gesture_held_saying(held, gesture));
    return {};
  });
}

std::expected<void, CoreError> run_gesture_held(const Held& held,
                                                const worktree::Command& command) {
  // The step is fixed, so any failure here is reported as "merging the task's branch", whatever
  // the command was.
  const Gesture gesture{.command = command, .program = "git", .step = "merging the task's branch"};
  MQ_TRY(run_gesture_held_saying(held, gesture));
  return {};
}

// A git that could not start and one that exited non-zero both give false, so false alone does not
// prove a negative answer. No hold is taken here.
bool exits_zero(const std::filesystem::path& root, const worktree::Args& args) {
  worktree::Command command = worktree::git(root);
  command.args.insert(command.args.end(), args.begin(), args.end());
  auto output = util::process::run(command);
  return output && output->termination.exit_code == 0;
}

}  // namespace mq::git::write
