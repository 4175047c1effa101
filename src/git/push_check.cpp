// Whether a push reached its target: git's own push target of a branch, read back after the push.
//
// A plain "git push" that git's configuration sends nowhere for this branch (push.default=matching
// and a remote without the branch, push refspecs that leave it out) ends with status 0 and
// "Everything up-to-date". Only asking the target afterwards tells that apart from a push that
// landed. The target is the one git names (the remote and the ref `git push` would update); the
// check never picks one of its own.
#include "git/write.h"

#include "git/probes.h"
#include "git/refs.h"
#include "git/text.h"

#include <fmt/format.h>

namespace mq::git::write {
namespace {

struct Target {
  std::string remote;       // the remote git pushes the branch to; empty when it names none
  std::string tracking;     // the remote-tracking ref git maps that push to; empty when it cannot
  std::string destination;  // the ref on the remote
};

std::string setting(const std::filesystem::path& root, const std::string& key) {
  const worktree::ConfigValue value = worktree::config_value(root, key);
  return value.state == worktree::ConfigValue::State::set ? value.value : std::string();
}

// git's default when push.default is unset.
std::string push_default(const std::filesystem::path& root) {
  std::string value = setting(root, "push.default");
  return value.empty() ? std::string("simple") : value;
}

Target target_of(const std::filesystem::path& root, const std::string& branch) {
  const std::string ref = "refs/heads/" + branch;
  Target target;
  // The atoms resolve the push remote and its tracking ref as "git push" does; %(push) stays empty
  // where git cannot map the push to one ref (a "simple" push to another remote than the upstream's).
  const auto out = worktree::run_read(
      root, {"for-each-ref", "--format=%(refname)%00%(push)%00%(push:remotename)%00%(push:remoteref)", ref},
      "reading where the branch is pushed");
  if (!out) return target;
  std::string remote_ref;
  for (const std::string_view line : text::lines(*out)) {
    const auto fields = text::split(line, std::string_view("\0", 1));
    if (fields.size() != 4 || fields[0] != ref) continue;
    target.tracking = std::string(fields[1]);
    target.remote = std::string(fields[2]);
    remote_ref = std::string(fields[3]);
  }
  if (!remote_ref.empty()) {
    target.destination = remote_ref;
  } else if (push_default(root) == "upstream") {
    target.destination = setting(root, fmt::format("branch.{}.merge", branch));
  } else {
    target.destination = ref;
  }
  return target;
}

std::optional<std::string> commit_of(const std::filesystem::path& root, const std::string& ref) {
  const auto out = worktree::run_read_outcome(root, {"rev-parse", "--verify", "--quiet", ref + "^{commit}"},
                                              "reading the pushed commit");
  if (!out || !out->success) return std::nullopt;
  const std::string_view sha = text::trim(out->detail);
  if (sha.empty()) return std::nullopt;
  return std::string(sha);
}

// What the remote itself holds at the destination. A push URL of its own is where the push went.
std::optional<std::string> remote_commit(const std::filesystem::path& root, const Target& target) {
  if (target.remote.empty() || target.destination.empty()) return std::nullopt;
  const std::string push_url = setting(root, fmt::format("remote.{}.pushurl", target.remote));
  worktree::Command command = worktree::git(root);
  command.args.insert(command.args.end(), {"ls-remote", std::string(refs::end_of_options),
                                           push_url.empty() ? target.remote : push_url, target.destination});
  worktree::without_prompts(command);
  const auto out = worktree::run(command, "asking the remote for the pushed branch");
  if (!out) return std::nullopt;
  for (const std::string_view line : text::lines(*out)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos || text::trim(line.substr(tab + 1)) != target.destination) continue;
    return std::string(line.substr(0, tab));
  }
  return std::nullopt;
}

// The commit the target holds: the tracking ref a push updates, asked of the remote itself when
// that ref is missing or says otherwise (git names none, or it was never fetched).
std::optional<std::string> held_commit(const std::filesystem::path& root, const Target& target,
                                       const std::optional<std::string>& wanted) {
  std::optional<std::string> local;
  if (!target.tracking.empty()) local = commit_of(root, target.tracking);
  if (local && (!wanted || *local == *wanted)) return local;
  if (auto remote = remote_commit(root, target)) return remote;
  return local;
}

// The configuration behind the target, named so the user knows what to change.
std::string why(const std::filesystem::path& root, const std::string& branch, const Target& target) {
  std::string named_by = "git's default, origin";
  for (const std::string& key : {fmt::format("branch.{}.pushRemote", branch), std::string("remote.pushDefault"),
                                 fmt::format("branch.{}.remote", branch)}) {
    if (!setting(root, key).empty()) {
      named_by = key;
      break;
    }
  }
  std::string rule;
  if (!setting(root, fmt::format("remote.{}.push", target.remote)).empty()) {
    rule = fmt::format("remote.{}.push decides what is pushed there", target.remote);
  } else if (const std::string mode = push_default(root); mode == "matching") {
    rule = fmt::format("push.default=matching pushes only the branches '{}' already has", target.remote);
  } else {
    rule = "push.default=" + mode;
  }
  return fmt::format("{} (the remote is named by {})", rule, named_by);
}

std::string short_id(const std::string& sha) { return sha.substr(0, 12); }

}  // namespace

std::optional<std::string> held_by_push_target(const std::filesystem::path& root, const std::string& branch) {
  return held_commit(root, target_of(root, branch), std::nullopt);
}

std::expected<void, CoreError> check_pushed(const std::filesystem::path& root, const std::string& branch,
                                            std::string_view step) {
  const auto head = commit_of(root, "refs/heads/" + branch);
  if (!head) return std::unexpected(git_error(fmt::format("{}: the branch '{}' has no commit to check", step, branch)));
  const Target target = target_of(root, branch);
  if (target.remote.empty()) {
    return std::unexpected(git_error(fmt::format(
        "{}: git push ended without an error, but git names no remote that '{}' is pushed to", step, branch)));
  }
  const auto held = held_commit(root, target, head);
  if (held == head) return {};
  const std::string found = held ? fmt::format("holds '{}' at {}, not at {}", branch, short_id(*held), short_id(*head))
                                 : fmt::format("does not hold '{}' at {}", branch, short_id(*head));
  return std::unexpected(git_error(fmt::format("{}: git push ended without an error, but '{}' {}: {}", step,
                                               target.remote, found, why(root, branch, target))));
}

}  // namespace mq::git::write
