// Read-only git probes and queries.
#include "git/probes.h"

#include "git/text.h"

#include <fmt/format.h>

#include <system_error>

namespace mq::git::worktree {

// Answers questions about a folder mostly by running git there and reading its output or exit
// code. Functions returning std::expected pass on the error of run_read, which carries their step
// text, while the Probe functions keep "no" apart from "could not tell". valid_branch_name and
// config_value run the process themselves because they give exit codes their own meaning, and
// upstream_names_this_branch builds on config_value. Nothing is cached, and an answer that takes
// two git runs is not a single snapshot.
std::string shown(const std::filesystem::path& folder) { return text::decode(folder.string()); }

std::expected<std::string, CoreError> head(const std::filesystem::path& folder) {
  MQ_ASSIGN_OR_RETURN(const std::string out, run_read(folder, {"rev-parse", "HEAD"}, "reading HEAD"));
  return std::string(text::trim(out));
}

std::expected<std::string, CoreError> current_branch(const std::filesystem::path& folder) {
  MQ_ASSIGN_OR_RETURN(const std::string out,
                      run_read(folder, {"rev-parse", "--abbrev-ref", "HEAD"},
                               "reading the current branch"));
  return std::string(text::trim(out));
}

bool is_repo(const std::filesystem::path& folder) {
  std::error_code error;
  // The error_code overload turns a folder that is missing or cannot be examined into false
  // instead of an exception.
  if (!std::filesystem::is_directory(folder, error)) return false;
  return run_read(folder, {"rev-parse", "--git-dir"}, "locating the git directory").has_value();
}

std::expected<bool, CoreError> is_linked_worktree(const std::filesystem::path& folder) {
  MQ_ASSIGN_OR_RETURN(const std::string git_dir,
                      run_read(folder, {"rev-parse", "--git-dir"}, "locating the git directory"));
  MQ_ASSIGN_OR_RETURN(const std::string common_dir,
                      run_read(folder, {"rev-parse", "--git-common-dir"},
                               "locating the common git directory"));
  // In a linked worktree the first is a folder such as /p/repo/.git/worktrees/t1 and the second
  // /p/repo/.git; in the main worktree's top folder both print the same text.
  return text::trim(git_dir) != text::trim(common_dir);
}

// The full refs/heads/ name keeps a tag or commit id with the same spelling from counting as the
// branch.
Probe branch_exists(const std::filesystem::path& folder, const std::string& branch) {
  return succeeds(folder, {"rev-parse", "--verify", "--quiet", "refs/heads/" + branch});
}

// Reads the local remote-tracking ref without contacting origin, so the answer is only as fresh as
// the last fetch or push.
Probe remote_branch_exists(const std::filesystem::path& folder, const std::string& branch) {
  return succeeds(folder, {"rev-parse", "--verify", "--quiet", "refs/remotes/origin/" + branch});
}

Probe has_upstream(const std::filesystem::path& folder, const std::string& branch) {
  return succeeds(folder, {"config", "--get", fmt::format("branch.{}.remote", branch)});
}

Probe valid_branch_name(const std::filesystem::path& folder, const std::string& candidate) {
  Command command = git(folder);
  command.args.insert(command.args.end(), {"check-ref-format", "--branch", candidate});
  auto output = util::process::run(command);
  if (!output) return std::nullopt;
  // git ends with 128 for a malformed name, a code that branch_exists reports as unknown, so the
  // exit code is judged here and becomes a plain no.
  return output->termination.exit_code == 0;
}

ConfigValue config_value(const std::filesystem::path& folder, const std::string& key) {
  Command command = git(folder);
  command.args.insert(command.args.end(), {"config", "--get", key});
  auto output = util::process::run(command);
  if (!output) return {};
  const auto code = output->termination.exit_code;
  if (code == 0) {
    return {.state = ConfigValue::State::set, .value = text::decode_trimmed(output->out)};
  }
  // git config ends with 1 when the key is absent. Other codes and signals fall through to
  // unknown, so an unreadable configuration is not taken for a missing setting.
  if (code == 1) return {.state = ConfigValue::State::not_set, .value = {}};
  return {};
}

Probe upstream_names_this_branch(const std::filesystem::path& folder, const std::string& branch) {
  const ConfigValue remote = config_value(folder, fmt::format("branch.{}.remote", branch));
  if (remote.state == ConfigValue::State::unknown) return std::nullopt;
  const ConfigValue merge = config_value(folder, fmt::format("branch.{}.merge", branch));
  if (merge.state == ConfigValue::State::unknown) return std::nullopt;
  // For branch dev, origin with refs/heads/dev is yes, while origin with refs/heads/main is no. An
  // unset key is also no, because both reads succeeded.
  return remote.state == ConfigValue::State::set && remote.value == "origin" &&
         merge.state == ConfigValue::State::set && merge.value == "refs/heads/" + branch;
}

std::expected<bool, CoreError> is_dirty(const std::filesystem::path& folder) {
  MQ_ASSIGN_OR_RETURN(const std::string out,
                      run_read(folder, {"status", "--porcelain"},
                               fmt::format("checking for changes in {}", shown(folder))));
  // Porcelain status prints nothing for an unchanged tree; untracked files are listed and so count
  // as changes, ignored ones do not.
  return !text::trim(out).empty();
}

bool is_empty_dir(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // A missing or unreadable folder is not reported as empty.
  if (error) return false;
  return entries == std::filesystem::directory_iterator();
}

std::optional<std::vector<std::filesystem::path>> worktrees_listed_from(
    const std::filesystem::path& folder) {
  // -z ends every line with NUL, so a path holding a line feed stays one path.
  auto out = run_read(folder, {"worktree", "list", "--porcelain", "-z"}, "listing worktrees");
  if (!out) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  // The length is spelled out because a view made from the literal alone would end at the NUL and
  // be empty.
  for (std::string_view line : text::split(*out, std::string_view("\0", 1))) {
    if (line.starts_with("worktree ")) {
      // Nine is the length of "worktree " with its space. Lines such as HEAD and branch, and the
      // empty ones between records, are skipped.
      paths.emplace_back(std::string(line.substr(9)));
    }
  }
  return paths;
}

std::expected<void, CoreError> prune(const std::filesystem::path& folder) {
  MQ_TRY(run_read(folder, {"worktree", "prune"}, "pruning worktree references"));
  return {};
}

}  // namespace mq::git::worktree
