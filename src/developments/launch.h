// Launching a development: one new branch and worktree per planned repository, one role thread
// per chosen role, the engine's start-up instructions, and the record rewritten with its roots
// and threads, which is the one write that makes it launched. Every check runs over all roots
// before anything is created; after the first creation a failure undoes everything, newest
// first. Also the path and branch rules of a launch and the pairing of roots with worktrees.
// Runs on the caller's thread (which holds the project registry's lock), git and the engine one
// at a time.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "developments/model.h"
#include "developments/trunk.h"
#include "git/worktree.h"
#include "governance/launch/instructions.h"
#include "governance/launch/report.h"
#include "threads/model.h"
#include "threads/registry.h"
#include "util/core_error.h"

namespace mq::developments::launch {

using Path = std::filesystem::path;

struct RoleChoice {
  std::string role;
  std::string agent_profile_id;
};

struct LaunchBranch {
  std::string repository;
  std::string branch;
};

// Objects with both keys (others skipped), or arrays of exactly two strings in key order.
[[nodiscard]] util::json::Status read_json(util::json::Node node, RoleChoice& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, LaunchBranch& out);

struct LaunchRequest {
  Path base;  // the project's root: slots go under <base>/.worktrees
  Path threads_dir;
  Path developments_dir;
  std::string role_set_id;
  std::string requirement;
  std::vector<RoleChoice> roles;
  std::vector<LaunchBranch> branches;
  std::vector<projects::PlannedTrunk> planned_trunks;
  std::optional<std::string> spec_level;
};

// One worktree the launch made, with the branch it may delete again.
struct MountedRoot {
  Path repository;
  Path worktree;
  git::worktree::OwnedBranch branch;
  std::string name;  // the planned root's `repository`
  threads::model::Role role = threads::model::Role::governed;
};

struct Launched {
  model::Development development;
  std::vector<threads::model::Thread> threads;
  std::vector<governance::launch::EngineProblem> problems;
};
// {"development", "threads", "problems"}.
[[nodiscard]] nlohmann::ordered_json to_json(const Launched& launched);

// Asks the engine for the instructions of (role, thread id) pairs over (repository, worktree) pairs.
using InstructionsCall = std::function<std::expected<governance::launch::LaunchInstructions, CoreError>(
    const governance::launch::Pairs& threads, const governance::launch::Pairs& worktrees)>;

struct LaunchInput {
  const model::Development& development;
  const governance::launch::Plan& plan;  // already cut to the chosen repositories
  const std::vector<governance::launch::RoleSet>& sets;
  const LaunchRequest& request;
  const InstructionsCall& instructions;
};

// The launch. Refusals before any creation: developmentAlreadyLaunched, developmentPlanUnusable,
// developmentBranchInvalid (also for a branch holding "," or "="), developmentBranchTaken,
// trunkMissing, developmentRootTaken, gitError. After it: the failing step's error, or
// rollbackIncomplete with what could not be undone.
[[nodiscard]] std::expected<Launched, CoreError> launch(threads::registry::ThreadRegistry& registry,
                                                        const LaunchInput& input);

// <base>/.worktrees/<repository folder name>/<branch with "/" as "-">; gitError "<repo> has no
// directory name" for a root or a path ending in "..".
[[nodiscard]] std::expected<Path, CoreError> worktree_path(const Path& base, const Path& repository,
                                                           const std::string& branch);

// "origin/<branch>" when that remote-tracking branch exists, else the local branch, else none.
[[nodiscard]] std::optional<std::string> start_point(const Path& repository, const std::string& branch);

// Forgets the threads, then takes back the worktrees and branches, each newest first: `cause`
// when nothing stayed, else rollbackIncomplete with `cause` and the texts of what stayed (after
// `left_already`).
[[nodiscard]] CoreError rollback(threads::registry::ThreadRegistry& registry, const Path& threads_dir,
                                 const std::vector<MountedRoot>& mounted,
                                 const std::vector<threads::model::Thread>& threads, CoreError cause,
                                 std::vector<std::string> left_already = {});

// (planned repository, worktree) for each development root whose repo is a planned root's path
// (slashes either way, ASCII case ignored, nothing else normalised), in the development's order.
[[nodiscard]] governance::launch::Pairs worktree_pairs(const std::vector<governance::launch::PlannedRoot>& planned,
                                                      const std::vector<model::DevelopmentRoot>& roots);

struct AddedRoleThread {
  threads::model::Thread thread;
  model::Development development;
  std::vector<governance::launch::EngineProblem> problems;
};

struct RoleThreadAddition {
  Path threads_dir;
  Path developments_dir;
  Path governance_root;
  const model::Development& development;
  std::string role;
  std::string display;
  std::string agent_profile_id;
  std::string description;
};

// One more role thread for a launched development, with its instructions. Before the record
// write: the thread's creation errors, the write's error (thread forgotten), or
// rollbackIncomplete. After it the thread and its entry stay, and every failure is
// threadInstructionsUnwritable.
[[nodiscard]] std::expected<AddedRoleThread, CoreError> add_role_thread(threads::registry::ThreadRegistry& registry,
                                                                        const RoleThreadAddition& addition);

}  // namespace mq::developments::launch
