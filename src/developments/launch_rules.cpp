// The small rules of a launch: argument records, the slot of a worktree, the start point of a
// branch, the rollback, and the pairing of a development's roots with planned repositories.
#include "developments/launch.h"

#include <fmt/format.h>

#include "git/probes.h"
#include "util/utf8.h"

namespace mq::developments::launch {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;

// The order of the two `required` calls also fixes the array positions: `["dev","p1"]` gives role
// "dev" and agent_profile_id "p1", so swapping the calls would swap the meaning of every array
// argument.
Status read_json(Node node, RoleChoice& out) {
  return ObjectReader(node, "struct RoleChoice")
      .required("role", out.role)
      .required("agentProfileId", out.agent_profile_id)
      .accept_array_form()
      .read();
}

Status read_json(Node node, LaunchBranch& out) {
  return ObjectReader(node, "struct LaunchBranch")
      .required("repository", out.repository)
      .required("branch", out.branch)
      .accept_array_form()
      .read();
}

nlohmann::ordered_json to_json(const Launched& launched) {
  // Starting from `array()` rather than a default value makes a launch without threads write `[]`
  // and not `null`.
  nlohmann::ordered_json threads = nlohmann::ordered_json::array();
  for (const auto& thread : launched.threads) threads.push_back(threads::model::to_json(thread));
  return {{"development", model::to_json(launched.development)},
          {"threads", std::move(threads)},
          {"problems", governance::launch::array_json(launched.problems)}};
}

// For base `/p`, repository `/src/api/.` and branch `feature/x` the result is
// `/p/.worktrees/api/feature-x`. Only the text of the path is looked at; the disk is not touched.
std::expected<Path, CoreError> worktree_path(const Path& base, const Path& repository, const std::string& branch) {
  // The last component as a path library names it: trailing separators and "." steps do not
  // count, and a path ending in ".." (or the root) has none.
  std::string text = repository.string();
  // Cutting a "." can uncover another slash and the other way round, so both cuts repeat until
  // neither applies: `a/./` becomes `a/.`, then `a/`, then `a`. The size test keeps a lone `/`
  // whole.
  for (;;) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The slash before the dot is required, so a folder named `v1.` keeps its dot and a path
    // ending in `..` is not shortened.
    if (text == "." || text.ends_with("/.")) {
      text.resize(text.size() - 1);
      if (text.empty()) break;
      continue;
    }
    break;
  }
  const auto slash = text.rfind('/');
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  // The name is empty for `/` and for a bare `.`.
  if (name.empty() || name == "..") {
    return std::unexpected(CoreError::git_error(fmt::format("{} has no directory name", repository.string())));
  }
  std::string slot = branch;
  // A slash left in the branch would nest folders, and the slot has to be one folder below the
  // repository's name.
  for (char& c : slot) {
    if (c == '/') c = '-';
  }
  return base / ".worktrees" / name / slot;
}

std::optional<std::string> start_point(const Path& repository, const std::string& branch) {
  // Comparing with `true` sends every other result of the probe on to the next choice. The remote
  // branch comes first, so a local branch of the same name is not asked about when it exists.
  if (git::worktree::remote_branch_exists(repository, branch) == true) return "origin/" + branch;
  if (git::worktree::branch_exists(repository, branch) == true) return branch;
  return std::nullopt;
}

CoreError rollback(threads::registry::ThreadRegistry& registry, const Path& threads_dir,
                   const std::vector<MountedRoot>& mounted, const std::vector<threads::model::Thread>& threads,
                   CoreError cause, std::vector<std::string> left_already) {
  std::vector<std::string> left;
  // A thread that cannot be forgotten is noted and the loop goes on, so one failure does not keep
  // the remaining threads and worktrees from being undone.
  for (auto it = threads.rbegin(); it != threads.rend(); ++it) {
    if (auto forgotten = registry.forget_record(threads_dir, it->id); !forgotten) {
      left.push_back(fmt::format("el registro del hilo «{}» ({}): {}", it->name, it->id, forgotten.error().to_string()));
    }
  }
  // What the failed step itself left (a branch its worktree add made) is the newest of all.
  left.insert(left.end(), left_already.begin(), left_already.end());
  // With A mounted before B, B is undone first. One `undo_add` may report several leftovers, and
  // each becomes its own text.
  for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) {
    for (const auto& leftover : git::worktree::undo_add(it->repository, it->worktree, it->branch)) {
      left.push_back(leftover.into_text());
    }
  }
  // With nothing left behind the caller gets the original error unchanged, as if the launch had
  // only failed at that step.
  if (left.empty()) return cause;
  return CoreError::rollback_incomplete(std::move(cause), std::move(left));
}

namespace {

// Backslashes count as slashes here too, so `C:\Repo` equals `c:/repo`. Bytes outside ASCII must
// match exactly.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Folding replaces one byte by one byte, so different lengths can never match, and equal lengths
  // keep `b[i]` in range.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) {
      if (c == '\\') return '/';
      // The cast keeps this return a `char` like the one above; the sum is an `int`, and the
      // lambda's two returns would then disagree on its type.
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

governance::launch::Pairs worktree_pairs(const std::vector<governance::launch::PlannedRoot>& planned,
                                        const std::vector<model::DevelopmentRoot>& roots) {
  governance::launch::Pairs pairs;
  for (const auto& root : roots) {
    for (const auto& candidate : planned) {
      // The first matching plan entry wins and ends the search, so a root yields at most one pair.
      // A root that matches no entry is left out without an error.
      if (!same_ignoring_ascii_case(candidate.path, root.repo)) continue;
      pairs.emplace_back(candidate.repository, root.worktree);
      break;
    }
  }
  return pairs;
}

}  // namespace mq::developments::launch
