// The git runner over the process runner.
#include "git/runner.h"

#include "git/text.h"

#include <fmt/format.h>

#include <cstdlib>

namespace mq::git::worktree {

ToolOutcome ToolOutcome::of(const util::process::Output& output) {
  std::string detail = text::decode_trimmed(output.out);
  const std::string err = text::decode_trimmed(output.err);
  if (!err.empty()) {
    if (!detail.empty()) detail.push_back('\n');
    detail.append(err);
  }
  const auto& termination = output.termination;
  return ToolOutcome{
      .detail = std::move(detail),
      .code = termination.exit_code,
      .success = termination.exit_code == 0,
  };
}

Command git(const std::filesystem::path& folder) {
  Command command;
  command.program = "git";
  command.args = {"-C", folder.string()};
  command.env_remove = {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR",
                        "GIT_OBJECT_DIRECTORY"};
  // A read such as status otherwise takes index.lock to store the stat data it refreshed, so a
  // window refreshing its views would make the user's own git commands (and our own writes) in
  // that worktree fail with "index.lock: File exists". Writes take the lock all the same.
  command.env_set.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  return command;
}

void without_prompts(Command& command) {
  command.env_set.emplace_back("GIT_TERMINAL_PROMPT", "0");
  command.env_set.emplace_back("GCM_INTERACTIVE", "never");
  command.env_remove.emplace_back("GIT_ASKPASS");
  command.env_remove.emplace_back("SSH_ASKPASS");
  // ssh asks for passwords and host keys on the terminal, which GIT_TERMINAL_PROMPT does not
  // cover; batch mode makes it fail instead. A user's own ssh command (or GIT_SSH) is kept.
  const char* ssh_command = std::getenv("GIT_SSH_COMMAND");
  const char* ssh = std::getenv("GIT_SSH");
  const bool user_chose = (ssh_command != nullptr && *ssh_command != '\0') ||
                          (ssh != nullptr && *ssh != '\0');
  if (!user_chose) command.env_set.emplace_back("GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
}

void literal_paths(Command& command) {
  command.env_set.emplace_back("GIT_LITERAL_PATHSPECS", "1");
}

CoreError start_failure(std::string_view program, std::string_view step,
                        const util::process::SpawnError& error) {
  return git_error(
      fmt::format("could not run {} ({}): {}", program, step, error.io.description()));
}

std::expected<std::string, CoreError> run(const Command& command, std::string_view step) {
  auto output = util::process::run(command);
  if (!output) return std::unexpected(start_failure("git", step, output.error()));
  if (output->termination.exit_code == 0) return text::decode(output->out);
  return std::unexpected(
      git_error(fmt::format("{}: {}", step, text::decode_trimmed(output->err))));
}

std::expected<std::string, CoreError> run_read(const std::filesystem::path& folder,
                                               const Args& args, std::string_view step) {
  Command command = git(folder);
  command.args.insert(command.args.end(), args.begin(), args.end());
  return run(command, step);
}

std::expected<ToolOutcome, CoreError> run_read_outcome(const std::filesystem::path& folder,
                                                       const Args& args, std::string_view step) {
  Command command = git(folder);
  command.args.insert(command.args.end(), args.begin(), args.end());
  without_prompts(command);
  auto output = util::process::run(command);
  if (!output) return std::unexpected(start_failure("git", step, output.error()));
  return ToolOutcome::of(*output);
}

Probe succeeds(const std::filesystem::path& folder, const Args& args) {
  Command command = git(folder);
  command.args.insert(command.args.end(), args.begin(), args.end());
  auto output = util::process::run(command);
  if (!output) return std::nullopt;
  const auto code = output->termination.exit_code;
  if (code == 0) return true;
  if (code == 1) return false;
  return std::nullopt;
}

}  // namespace mq::git::worktree
