// The orphan worktree report of one project and its wire form: the listing over a scan, the
// development roots whose worktree is gone, and the progress events of listing and removal.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "lib/app.h"
#include "worktrees/classify.h"

namespace mq::worktrees::orphans {

struct RecordWithoutTree {
  std::string development_id;
  std::string name;
  std::string worktree;
  Listing listing;
};

struct OrphanWorktreesReport {
  std::string project_id;
  std::string worktrees_root;
  std::vector<OrphanWorktree> worktrees;
  std::vector<RecordWithoutTree> records_without_tree;
  std::vector<Ignored> ignored;
};

// Classifies every candidate in scan order (progress `done` from 0, both phases of each), then
// collects the records without a tree; every list in its wire order.
[[nodiscard]] OrphanWorktreesReport list_candidates(const Subject& subject, const Registers& registers,
                                                    const LiveProcesses& live, Scan scanned,
                                                    const ProgressSink& progress);
// scan, then list_candidates. Any thread; runs git.
[[nodiscard]] OrphanWorktreesReport list(const Subject& subject, const Registers& registers,
                                         const LiveProcesses& live, const ProgressSink& progress);

[[nodiscard]] nlohmann::ordered_json to_json(const OrphanWorktree& slot);
[[nodiscard]] nlohmann::ordered_json to_json(const OrphanWorktreesReport& report);
[[nodiscard]] nlohmann::ordered_json progress_payload(const std::string& project_id, const Progress& progress);

// One `worktrees_orphans_progress` event; a failed emission is warned and passed over.
void emit_orphans_progress(const lib::App& app, const std::string& project_id, const Progress& progress);

}  // namespace mq::worktrees::orphans
