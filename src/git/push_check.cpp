// Whether a push reached its target, as the push itself reported it.
//
// A plain "git push" that git's configuration sends nowhere for this branch (push.default=matching
// and a remote without the branch, push refspecs that leave it out) ends with status 0 and names
// nothing. "git push --porcelain" lists every ref it updated or found up to date, under the URL it
// pushed to, so its report decides. Only when it names nothing for the branch is the remote asked,
// at the URLs git pushes to: a remote-tracking ref is a local copy that may be stale (the branch
// deleted there and never pruned), and a fetch URL may not be where pushes go (pushurl,
// url.*.pushInsteadOf). The target is the one git names; the check never picks one of its own.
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
  // The atoms resolve the push remote and the ref on it as "git push" does.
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

// The URLs git pushes to for the remote: its push URLs, else its URLs as url.*.pushInsteadOf
// rewrites them.
std::vector<std::string> push_urls(const std::filesystem::path& root, const std::string& remote) {
  const auto out = worktree::run_read(root, {"remote", "get-url", "--push", "--all", remote},
                                      "reading where the remote is pushed");
  std::vector<std::string> urls;
  if (!out) return urls;
  for (const std::string_view line : text::lines(*out)) {
    if (!text::trim(line).empty()) urls.emplace_back(text::trim(line));
  }
  return urls;
}

// What a remote answered: whether it was reached, and the commit it holds at the destination.
struct Asked {
  bool reached = false;
  std::optional<std::string> commit;
};

Asked commit_at(const std::filesystem::path& root, const std::string& url, const std::string& destination) {
  worktree::Command command = worktree::git(root);
  command.args.insert(command.args.end(), {"ls-remote", std::string(refs::end_of_options), url, destination});
  worktree::without_prompts(command);
  const auto out = worktree::run(command, "asking the remote for the pushed branch");
  if (!out) return Asked{};
  for (const std::string_view line : text::lines(*out)) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos || text::trim(line.substr(tab + 1)) != destination) continue;
    return Asked{.reached = true, .commit = std::string(line.substr(0, tab))};
  }
  return Asked{.reached = true, .commit = std::nullopt};
}

// What the remote itself holds at the destination, at every URL a push goes to; a URL that holds
// something else (or nothing) is the answer, since the push did not land there.
Asked remote_commit(const std::filesystem::path& root, const Target& target) {
  if (target.remote.empty() || target.destination.empty()) return Asked{};
  const std::vector<std::string> urls = push_urls(root, target.remote);
  if (urls.empty()) return Asked{};
  Asked held = commit_at(root, urls.front(), target.destination);
  for (std::size_t i = 1; i < urls.size() && held.reached && held.commit; ++i) {
    if (Asked other = commit_at(root, urls[i], target.destination); !other.reached || other.commit != held.commit) {
      return other;
    }
  }
  return held;
}

enum class Reported { nothing, landed, refused };

struct PushReport {
  Reported state = Reported::nothing;
  std::string line;  // the report's line on the branch that was not taken
};

// What a porcelain push report says of the local ref: each ref line is
// "<flag>\t<from>:<to>\t<summary>", the flag ' ' (fast-forward), '+' (forced), '*' (new) or '='
// (up to date) for a ref that now holds what was pushed, '!' for a rejection, '-' for a deletion.
PushReport reported_for(std::string_view report, std::string_view ref) {
  PushReport out;
  for (const std::string_view line : text::lines(report)) {
    if (line.size() < 3 || line[1] != '\t' || std::string_view(" +*=!-").find(line[0]) == std::string_view::npos) {
      continue;
    }
    const std::string_view refs = text::split(line.substr(2), "\t").front();
    const auto colon = refs.find(':');
    if (colon == std::string_view::npos || refs.substr(0, colon) != ref) continue;
    if (line[0] == '!' || line[0] == '-') return PushReport{.state = Reported::refused, .line = std::string(line)};
    out.state = Reported::landed;
  }
  return out;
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
  const Target target = target_of(root, branch);
  const Asked asked = remote_commit(root, target);
  if (asked.reached) return asked.commit;
  // Unreachable (offline): the last word the remote gave, through its tracking ref, is all there is.
  if (target.tracking.empty()) return std::nullopt;
  return commit_of(root, target.tracking);
}

std::expected<void, CoreError> check_pushed(const std::filesystem::path& root, const std::string& branch,
                                            std::string_view step, std::string_view report) {
  const std::string ref = "refs/heads/" + branch;
  const auto head = commit_of(root, ref);
  if (!head) return std::unexpected(git_error(fmt::format("{}: the branch '{}' has no commit to check", step, branch)));
  const PushReport reported = reported_for(report, ref);
  if (reported.state == Reported::landed) return {};
  if (reported.state == Reported::refused) {
    return std::unexpected(git_error(fmt::format(
        "{}: git push ended without an error, but it did not update '{}': {}", step, branch, reported.line)));
  }
  const Target target = target_of(root, branch);
  if (target.remote.empty()) {
    return std::unexpected(git_error(fmt::format(
        "{}: git push ended without an error, but git names no remote that '{}' is pushed to", step, branch)));
  }
  const auto held = remote_commit(root, target).commit;
  if (held == head) return {};
  const std::string found = held ? fmt::format("holds '{}' at {}, not at {}", branch, short_id(*held), short_id(*head))
                                 : fmt::format("does not hold '{}' at {}", branch, short_id(*head));
  return std::unexpected(git_error(fmt::format("{}: git push ended without an error, but '{}' {}: {}", step,
                                               target.remote, found, why(root, branch, target))));
}

}  // namespace mq::git::write
