// Retiring a development: the checks the window asks before (uncommitted changes, unintegrated
// branches), the reservation of ids whose deletion is queued or running, and the destruction the
// delete worker serves: stop what runs in its role threads, take back its worktrees and verified
// branches, forget its role threads, remove its record.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "developments/model.h"
#include "developments/reservations.h"
#include "git/worktree.h"
#include "lib/app.h"
#include "threads/registry.h"
#include "util/core_error.h"

namespace mq::developments::destroy {

using Path = std::filesystem::path;

// The ids of developments whose deletion is queued or running; developmentAlreadyDeleting.
class Deleting : public Reservations<&CoreError::development_already_deleting> {};
using Reserved = ReservedId<Deleting>;

// The delete worker's job for one launched development.
struct DevelopmentJob {
  std::string development_id;
  std::string project_id;
  Path threads_dir;
  Path developments_dir;
  bool confirm_dirty = false;
  bool confirm_unmerged = false;
};

// Roots or role threads: the deletion is a job, not done in the call.
[[nodiscard]] bool is_launched(const model::Development& record);

struct RootDirty {
  std::string root;
  bool dirty = false;
};
// Per root in record order: a folder that is missing, cannot be inspected or is empty is clean;
// a tree whose status git cannot give is dirty; the role instruction documents do not count.
[[nodiscard]] std::vector<RootDirty> dirty_check(const model::Development& record);

// The merge state of `branch` in `repository` against its integration base. A detached HEAD
// ("HEAD") is never taken for integrated work: its commits may be on no branch.
[[nodiscard]] git::worktree::MergeState branch_merge_state(const std::filesystem::path& repository,
                                                          const std::string& branch);

// Per root in record order: branch_merge_state of its branch in its repository.
[[nodiscard]] std::vector<git::worktree::MergeState> merge_states(const model::Development& record);

// {repo, merged, ahead, branch, into, unknown, gone} of one root.
[[nodiscard]] nlohmann::ordered_json root_merge(const std::string& repo, const std::string& branch,
                                                const git::worktree::MergeState& state);

struct Destroyed {
  std::vector<std::string> left_behind;
  std::vector<std::string> thread_ids;
};

struct DestroyRequest {
  Path threads_dir;
  Path developments_dir;
  bool confirm_dirty = false;
  bool confirm_unmerged = false;
};

// The destruction. developmentDirty / developmentUnmerged before anything is touched;
// developmentNotFullyRemoved when git still holds a tree or branch (threads and record kept);
// the record's removal failure after the threads are forgotten.
[[nodiscard]] std::expected<Destroyed, CoreError> destroy(threads::registry::ThreadRegistry& registry,
                                                          threads::registry::StopSeam& stop,
                                                          const model::Development& record,
                                                          const DestroyRequest& request);

// {id, ok, leftBehind, threadIds}.
[[nodiscard]] nlohmann::ordered_json delete_finished_payload(const std::string& id,
                                                             const std::expected<Destroyed, CoreError>& outcome);

}  // namespace mq::developments::destroy
