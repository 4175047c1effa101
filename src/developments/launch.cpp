// The launch of a development: checks over every root, then branches and worktrees, role threads,
// instructions and the record write, with the rollback after the first creation.
#include "developments/launch.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "catalog/catalog.h"
#include "developments/derived.h"
#include "diagnostics/diagnostics.h"
#include "git/probes.h"
#include "threads/creation.h"
#include "util/result.h"
#include "util/utf8.h"

namespace mq::developments::launch {

namespace {

using governance::launch::PlannedRoot;

// Launches a development: checks the whole request first, then creates, and undoes what it created
// when a later step fails. check_all runs check_root over the plan's roots and touches nothing.
// launch then mounts a worktree per root, creates a thread per chosen role, asks for the
// instructions with both sets of names, and writes the record last. The lists of mounted roots and
// created threads grow as things come into being, and they are what rollback receives.
bool is_governance(const PlannedRoot& root) { return root.role == "governance"; }

// The branch a root gets: the plan's for the governance root, else the first one sent for it.
std::string branch_of(const PlannedRoot& root, const std::vector<LaunchBranch>& sent) {
  // A branch sent for the governance repository is never looked at; check_all warns about it.
  if (is_governance(root)) return root.branch;
  auto found = std::ranges::find_if(sent, [&](const LaunchBranch& b) { return b.repository == root.repository; });
  return found != sent.end() ? found->branch : root.branch;
}

// The result points into `trunks`, so it is valid just as long as that list; null when no trunk
// was planned for the repository.
const projects::PlannedTrunk* trunk_of(const PlannedRoot& root, const std::vector<projects::PlannedTrunk>& trunks) {
  auto found = std::ranges::find_if(trunks, [&](const projects::PlannedTrunk& t) { return t.repository == root.repository; });
  return found == trunks.end() ? nullptr : &*found;
}

// Any entry counts, a dangling link too; a slot whose metadata cannot be read counts as free.
bool slot_taken(const Path& slot) {
  struct stat info {};
  // lstat looks at the link itself, where stat would follow it and report a dangling one as
  // absent.
  return ::lstat(slot.c_str(), &info) == 0;
}

// Checks one root and changes nothing. The order matters: the path must be there and be a
// repository before git is asked about it, and the name must be valid before branches are looked
// up by it.
std::expected<void, CoreError> check_root(const model::Development& development, const PlannedRoot& root,
                                          const LaunchRequest& request) {
  const auto unusable = [&](std::string reason) {
    return std::unexpected(CoreError::development_plan_unusable(development.id, std::move(reason)));
  };
  if (root.path.empty() || !root.exists) return unusable(fmt::format("the repository '{}' is not on this disk", root.repository));
  if (!root.is_git) return unusable(fmt::format("'{}' exists but is not a git repository", root.repository));
  // Looks at the plan's branch, not the chosen one: a root with no proposal is refused even when
  // the request sends a branch for it.
  if (root.branch.empty()) {
    return unusable(fmt::format("the engine proposes no branch for '{}': no lane of work matched", root.repository));
  }
  const std::string branch = branch_of(root, request.branches);
  // launch computes the slot again from the same base, path and branch, so the folder checked here
  // is the one it mounts.
  MQ_ASSIGN_OR_RETURN(const Path slot, worktree_path(request.base, root.path, branch));
  // The engine reads its pairs split at "," and "=", unescaped: such a branch would reach it as
  // another pair, so it is refused with the names git refuses.
  if (branch.find_first_of(",=") != std::string::npos ||
      git::worktree::valid_branch_name(root.path, branch) == false) {
    return std::unexpected(CoreError::development_branch_invalid(branch));
  }
  if (git::worktree::branch_exists(root.path, branch) == true) {
    return std::unexpected(CoreError::development_branch_taken({.branch = branch, .repository = root.repository, .found = "local"}));
  }
  // A name in use just on the remote is refused as well. For "feat" the error says "origin/feat",
  // where a local clash says "local".
  if (git::worktree::remote_branch_exists(root.path, branch) == true) {
    return std::unexpected(CoreError::development_branch_taken(
        {.branch = branch, .repository = root.repository, .found = "origin/" + branch}));
  }
  // The governance root needs no trunk, because launch passes no start point for it.
  if (!is_governance(root)) {
    const auto* planned = trunk_of(root, request.planned_trunks);
    if (planned == nullptr) return unusable(fmt::format("no trunk was resolved for '{}'", root.repository));
    const auto& trunk = planned->trunk;
    // The name is checked first, so start_point is not asked about a name git refuses.
    if (git::worktree::valid_branch_name(root.path, trunk.branch) == false || !start_point(root.path, trunk.branch)) {
      return std::unexpected(CoreError::trunk_missing({.trunk = trunk.branch, .repository = root.repository, .source = trunk.source}));
    }
  }
  // A free branch name does not mean a free folder: something else may already stand at the slot.
  if (slot_taken(slot)) {
    return std::unexpected(
        CoreError::development_root_taken(development.id, fmt::format("the folder {} is already there", slot.string())));
  }
  return {};
}

// Runs before launch creates anything, so a refusal from here needs no rollback. The tests on the
// request and the plan come before the ones that ask git.
std::expected<void, CoreError> check_all(const LaunchInput& input) {
  const auto& development = input.development;
  const auto& request = input.request;
  const auto& plan = input.plan;
  if (development.roots && !development.roots->empty()) {
    return std::unexpected(CoreError::development_already_launched(development.id));
  }
  const auto unusable = [&](std::string reason) {
    return std::unexpected(CoreError::development_plan_unusable(development.id, std::move(reason)));
  };
  if (request.roles.empty()) return unusable("no role was chosen: a development mounts at least one");
  if (plan.roots.empty()) return unusable(fmt::format("the plan for '{}' mounts no repository", request.role_set_id));
  // launch dereferences its search for the role in plan.threads without a test; this loop is what
  // guarantees a match.
  for (const auto& choice : request.roles) {
    const bool planned = std::ranges::any_of(plan.threads, [&](const auto& t) { return t.role == choice.role; });
    if (!planned) return unusable(fmt::format("the plan declares no role '{}'", choice.role));
  }
  // The first root that fails ends the check, so one problem is reported even when several roots
  // have one.
  for (const auto& root : plan.roots) MQ_TRY(check_root(development, root, request));
  for (const auto& sent : request.branches) {
    // The governance root is left out on purpose: a branch sent for it has no effect, so it
    // deserves the warning too.
    const bool governed = std::ranges::any_of(
        plan.roots, [&](const PlannedRoot& root) { return !is_governance(root) && root.repository == sent.repository; });
    if (!governed) {
      diagnostics::warned(fmt::format(
          "[launch] a branch was sent for '{}', which this plan does not mount as a governed root; it is ignored and "
          "the plan's branches stand",
          sent.repository));
    }
  }
  return {};
}

// Passes the requested level on just to roles that declare one. With a level set and two roles, of
// which one declares it, the other role's thread gets none.
std::optional<std::string> spec_level_for(const std::string& role, const LaunchInput& input) {
  const auto& request = input.request;
  if (!request.spec_level) return std::nullopt;
  auto set = std::ranges::find_if(input.sets, [&](const auto& s) { return s.id == request.role_set_id; });
  if (set == input.sets.end()) return std::nullopt;
  const bool declares = std::ranges::any_of(set->roles, [&](const governance::launch::RoleSpec& spec) {
    return spec.role == role && spec.declares_spec_level;
  });
  return declares ? request.spec_level : std::nullopt;
}

// Turns the failure into an entry of the result, not an error, because the worktrees and threads
// are usable without the instructions.
governance::launch::EngineProblem instructions_problem(const CoreError& error) {
  return {"", "instrucciones",
          fmt::format("no role received its start-up instructions: {}. The launch stands; the loop will not start on "
                      "its own.",
                      error.to_string())};
}

}  // namespace

std::expected<Launched, CoreError> launch(threads::registry::ThreadRegistry& registry, const LaunchInput& input) {
  MQ_TRY(check_all(input));
  const auto& request = input.request;
  const auto& development = input.development;

  std::vector<MountedRoot> mounted;
  for (const auto& root : input.plan.roots) {
    const std::string branch = branch_of(root, request.branches);
    auto slot = worktree_path(request.base, root.path, branch);
    // The same path passed check_all, but an error here still has to go through rollback, since
    // earlier roots may already be mounted.
    if (!slot) return std::unexpected(rollback(registry, request.threads_dir, mounted, {}, std::move(slot.error())));
    std::optional<std::string> start;
    if (!is_governance(root)) {
      if (const auto* planned = trunk_of(root, request.planned_trunks)) start = start_point(root.path, planned->trunk.branch);
    }
    // The failing root is not in `mounted` yet, so what add_tree left of it travels separately to
    // rollback.
    if (auto added = threads::registry::add_tree(root.path, *slot, branch, start); !added) {
      return std::unexpected(rollback(registry, request.threads_dir, mounted, {}, std::move(added.error().error),
                                      std::move(added.error().left)));
    }
    // Entered after add_tree has succeeded, so rollback gets just the trees this launch made.
    // just_created marks the branch as this launch's own.
    mounted.push_back(MountedRoot{root.path, *slot, git::worktree::OwnedBranch::just_created(branch), root.repository,
                                  is_governance(root) ? threads::model::Role::governance : threads::model::Role::governed});
  }

  // Keeps the order of request.roles, one thread per choice. The loops below pair the two lists by
  // index, so nothing may be skipped or reordered here.
  std::vector<threads::model::Thread> created;
  for (const auto& choice : request.roles) {
    const auto& planned = *std::ranges::find_if(input.plan.threads, [&](const auto& t) { return t.role == choice.role; });
    auto thread = registry.create_role_thread(
        request.threads_dir, threads::registry::RoleThreadRequest{
                                 .name = role_thread_name(planned.display, choice.role, development.name),
                                 .description = request.requirement,
                                 .agent_profile_id = choice.agent_profile_id,
                                 .development_id = development.id,
                                 .spec_level = spec_level_for(choice.role, input),
                             });
    // `created` holds the threads made before this one, and they are undone together with all the
    // worktrees.
    if (!thread) return std::unexpected(rollback(registry, request.threads_dir, mounted, created, std::move(thread.error())));
    created.push_back(std::move(*thread));
  }

  std::vector<governance::launch::EngineProblem> problems;
  governance::launch::Pairs thread_pairs;
  for (std::size_t i = 0; i < created.size(); ++i) thread_pairs.emplace_back(request.roles[i].role, created[i].id);
  governance::launch::Pairs worktree_pairs;
  // Keyed by the repository's name in the plan, where the thread pairs are keyed by role.
  for (const auto& root : mounted) worktree_pairs.emplace_back(root.name, util::utf8::decode_lossy(root.worktree.native()));
  std::optional<governance::launch::LaunchInstructions> written;
  // Neither outcome undoes the launch: problems are collected, and a failed call leaves `written`
  // empty.
  if (auto answered = input.instructions(thread_pairs, worktree_pairs); answered) {
    problems.insert(problems.end(), answered->problems.begin(), answered->problems.end());
    written = std::move(*answered);
  } else {
    problems.push_back(instructions_problem(answered.error()));
  }

  // Starts from the given record, so its other fields are kept; just the set, the roots and the
  // threads are replaced.
  model::Development record = development;
  record.set_id = request.role_set_id;
  record.roots.emplace();
  for (const auto& root : mounted) {
    // The branch stored is the one really created, which may be the request's choice and not the
    // plan's. destroy later takes back this branch and worktree.
    record.roots->push_back(model::DevelopmentRoot{util::utf8::decode_lossy(root.repository.native()),
                                                   util::utf8::decode_lossy(root.worktree.native()), root.role,
                                                   root.branch.name()});
  }
  record.threads.emplace();
  for (std::size_t i = 0; i < created.size(); ++i) {
    // With no instructions written, the role is still recorded, without a document.
    record.threads->push_back(model::DevelopmentThread{
        created[i].id, request.roles[i].role,
        written ? governance::launch::instructions_of(*written, created[i].id) : std::nullopt});
  }
  // Unlike missing instructions, a failed write undoes everything: without the record, nothing
  // would list these worktrees and threads for a later deletion.
  if (auto stored = mq::catalog::write(request.developments_dir, record.id, record); !stored) {
    return std::unexpected(rollback(registry, request.threads_dir, mounted, created, std::move(stored.error())));
  }
  return Launched{std::move(record), std::move(created), std::move(problems)};
}

}  // namespace mq::developments::launch
