// The verdict on one slot folder: who names it, what git says of it, who works in it, what
// removing it would free, and the evidence lines behind the verdict.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/worktree.h"
#include "worktrees/holder.h"
#include "worktrees/registers.h"
#include "worktrees/scan.h"

namespace mq::worktrees::orphans {

// Travel as "live", "closedProject", "developmentWithoutThread", "laneInProgress",
// "laneFinished", "unowned", "unregistered", "empty".
enum class OrphanClass : std::uint8_t {
  live,
  closed_project,
  development_without_thread,
  lane_in_progress,
  lane_finished,
  unowned,
  unregistered,
  empty,
};
[[nodiscard]] std::string_view to_string(OrphanClass value);

// Travel as "classifying", "measuring", "removing".
enum class Phase : std::uint8_t { classifying, measuring, removing };
[[nodiscard]] std::string_view to_string(Phase phase);

struct Progress {
  std::string path;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  Phase phase = Phase::classifying;
};
using ProgressSink = std::function<void(const Progress&)>;
using PhaseSink = std::function<void(Phase)>;

struct NamedBy {
  RecordKind kind = RecordKind::development;
  std::string id;
  std::string name;
  Listing listing;
};

struct BranchMerge {
  std::string repo;
  std::string branch;
  git::worktree::MergeState state;
  [[nodiscard]] bool merged() const;
};

struct Size {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool incomplete = false;
};

struct OrphanWorktree {
  Path slot;
  std::string repo_dir;
  std::optional<Path> repository;
  OrphanClass verdict = OrphanClass::unregistered;
  std::optional<NamedBy> named_by;
  std::optional<bool> registered;
  bool has_git_file = false;
  bool holds_record = false;
  std::optional<std::string> branch;
  Size size;
  std::optional<bool> dirty;
  std::optional<BranchMerge> merge;
  std::vector<OrphanHolder> held_by;
  bool removable = false;
  bool preselected = false;
  std::vector<std::string> evidence;
};

// The first run holder, if any.
[[nodiscard]] const OrphanHolder* first_run(const std::vector<OrphanHolder>& holders);

// Reads the slot without following links: depth first, a link counts one file and no bytes, a
// part that cannot be read sets `incomplete`. Any thread.
[[nodiscard]] Size measure(const Path& folder);

// Classifies one candidate: `phase` hears classifying, then measuring unless the slot is empty.
// Never fails: what cannot be told is written as unknown. Any thread; runs git.
[[nodiscard]] OrphanWorktree classify(const Registers& registers, const LiveProcesses& live, const Candidate& candidate,
                                      const PhaseSink& phase);

}  // namespace mq::worktrees::orphans
