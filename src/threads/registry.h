// The thread registry: the one copy in memory of the thread records, with the unreadable record
// files of the last reload and the deletions under way. Registered empty as shared state;
// start-up fills it with `reload`.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "git/worktree.h"
#include "threads/model.h"
#include "util/core_error.h"
#include "util/poisonable_mutex.h"

namespace mq::threads::registry {

using Path = std::filesystem::path;

// What a reload gives back.
struct Reloaded {
  std::vector<model::Thread> threads;      // as loaded, in list order
  std::vector<std::string> changed;        // ids added, changed or removed; sorted, no repeats
  std::vector<mq::catalog::Broken> problems;  // the unreadable files, as loaded
};

// One root's answer to the dirty check.
struct RootDirtiness {
  std::string worktree;
  bool dirty = false;
  friend bool operator==(const RootDirtiness&, const RootDirtiness&) = default;
};

// One root's answer to the merge check.
struct RootMergeState {
  std::string repo;
  git::worktree::MergeState state;
};

// A worktree an operation has just made, kept so that it can be taken back.
struct Created {
  std::string repo;
  std::string worktree;
  git::worktree::OwnedBranch branch;
  model::Role role = model::Role::governed;
};

// What a new thread is made of.
struct CreateRequest {
  std::string name;
  std::string description;
  std::string agent_profile_id;
  std::vector<model::RepoSelection> repos;
  std::optional<std::string> branch;
  std::optional<std::string> spec_level;
  std::optional<std::string> role;  // the role the thread is created for (copies keep it)
  std::optional<Path> base;         // where the worktrees go: a project folder, else each parent
};

struct Recorded {
  model::Thread thread;
  std::vector<Created> created;
};

// A role thread of a development, which made the worktrees itself.
struct RoleThreadRequest {
  std::string name;
  std::string description;
  std::string agent_profile_id;
  std::string development_id;
  std::optional<std::string> spec_level;
};

struct DeleteConfirmations {
  bool dirty = false;     // uncommitted changes may be lost
  bool unmerged = false;  // work on no integration branch may be lost
};

// What a deletion stops before it takes the worktrees back: the thread's runs, its terminal, its
// consoles and its agent session, and its briefing. Each step's failure is ignored.
class StopSeam {
 public:
  virtual ~StopSeam() = default;
  virtual void shutdown_runs(const std::string& id) = 0;
  virtual void close_terminal(const std::string& id) = 0;
  virtual void close_consoles(const std::string& id) = 0;
  virtual void remove_session(const std::string& id) = 0;
  virtual void remove_briefing(const std::string& id) = 0;
};

// Any thread may call every operation. Three locks, each reported as `poisoned` once a holder
// left it by an exception: the list, the deletions, the problems. Where two are held, the list
// comes first. No lock is held while git runs; record files are read and written under the
// record-file lock (threads/record_file.h), which comes after the list lock.
class ThreadRegistry {
 public:
  // A copy of every record, in list order (creation time, then id, as last loaded, then the
  // records made since).
  [[nodiscard]] std::expected<std::vector<model::Thread>, CoreError> list() const;
  // A copy of the first record with the id; threadNotFound.
  [[nodiscard]] std::expected<model::Thread, CoreError> get(std::string_view id) const;
  // True only when no listed record has the id; false when the lock is poisoned, which is no
  // answer.
  [[nodiscard]] bool names_no_thread(std::string_view id) const;
  // The unreadable files of the last reload.
  [[nodiscard]] std::expected<std::vector<mq::catalog::Broken>, CoreError> problems() const;

  // Reads `dir` (the thread folder of the engine home) and replaces the list and the problems
  // with what it holds. Errors: those of the loading (nothing replaced); `poisoned` for the list
  // lock (nothing replaced) or for the problems lock (the list already replaced).
  [[nodiscard]] std::expected<Reloaded, CoreError> reload(const Path& dir);

  // Gives the thread a new name (trimmed; 1 to 200 characters). The file is rewritten from its
  // own content (the listed copy only when it cannot be read), then the listed copy follows.
  // The same name writes nothing. invalidThreadName, threadNotFound (also once a deletion has
  // taken the record file, while the listed copy is still there), write errors, poisoned.
  [[nodiscard]] std::expected<model::Thread, CoreError> rename(const Path& dir, std::string_view id,
                                                               std::string_view name);

  // Records the agent's session id: in the listed copy, then in the file, whose other fields
  // (its work state among them) stay as they are on disk. The value already listed writes
  // nothing. threadNotFound (also once a deletion has taken the record file; nothing changes),
  // write errors (the listed copy keeps the new value), poisoned.
  [[nodiscard]] std::expected<void, CoreError> record_session_id(const Path& dir, std::string_view id,
                                                                 std::string_view session_id);

  // A thread without roots for a role of a development. threadExists,
  // threadIdHeldByUnreadableRecord, write errors, poisoned (the file stays).
  [[nodiscard]] std::expected<model::Thread, CoreError> create_role_thread(
      const Path& dir, const RoleThreadRequest& request);

  // Removes the record file for good (no later write brings it back), then every listed record
  // with the id (skipped on a poisoned lock).
  [[nodiscard]] std::expected<void, CoreError> forget_record(const Path& dir, std::string_view id);

  // One answer per root in root order: a missing or empty worktree is clean; a tree whose status
  // cannot be read is dirty. Runs git. threadNotFound, poisoned.
  [[nodiscard]] std::expected<std::vector<RootDirtiness>, CoreError> dirty_check(std::string_view id) const;
  // One merge state per root in root order, of the thread's branch. Runs git.
  [[nodiscard]] std::expected<std::vector<RootMergeState>, CoreError> merge_check(std::string_view id) const;

  // Marks the thread as being deleted. threadNotFound, threadAlreadyDeleting, poisoned.
  [[nodiscard]] std::expected<void, CoreError> reserve_delete(std::string_view id);
  // Never fails; an absent id or a poisoned lock does nothing.
  void release_delete(std::string_view id);
  // False when the lock is poisoned.
  [[nodiscard]] bool is_deleting(std::string_view id) const;
  // The number of reserved deletions (0 when the lock is poisoned).
  [[nodiscard]] std::size_t pending_deletions() const;

  // --- Creation over new worktrees (creation.cpp) --------------------------------------------
  // No repository, an unusable name or branch, a name or folder taken, an id held: nothing is
  // made. Then one worktree per repository in order, taken back (last first) when a later one
  // or the record write fails; the record is written only once every worktree exists.
  [[nodiscard]] std::expected<Recorded, CoreError> create_recording(const Path& dir,
                                                                    const CreateRequest& request);
  [[nodiscard]] std::expected<model::Thread, CoreError> create(const Path& dir, CreateRequest request);
  // A new thread over the same repositories, description, profile, level and role.
  [[nodiscard]] std::expected<model::Thread, CoreError> duplicate(const Path& dir, std::string_view id,
                                                                  std::string_view name);
  // "<name> (copia)", "<name> (copia 2)", … up to 99: the first that duplicate would accept.
  [[nodiscard]] std::expected<std::string, CoreError> copy_name(std::string_view id) const;
  // Mounts one more repository on the thread's branch, beside its first root's worktree.
  [[nodiscard]] std::expected<model::Thread, CoreError> add_root(const Path& dir, std::string_view id,
                                                                 const std::string& repo, model::Role role);
  // Why the branch or the worktree folders cannot be used, or nothing.
  [[nodiscard]] std::expected<std::optional<std::string>, CoreError> conflict(
      std::string_view branch, std::string_view slug, const std::vector<model::RepoSelection>& repos,
      const std::optional<Path>& base) const;

  // --- Deletion (deletion.cpp) ---------------------------------------------------------------
  // On the delete worker: checks, stops what runs through `stop`, takes the worktrees back and
  // removes the record. The texts of folders still on disk on success. Releases the
  // reservation whatever happens.
  [[nodiscard]] std::expected<std::vector<std::string>, CoreError> background_delete(
      const Path& dir, const std::string& id, DeleteConfirmations confirmations, StopSeam& stop);

 private:
  // Replaces the first listed record with the thread's id, or appends it.
  [[nodiscard]] std::expected<void, CoreError> publish(const model::Thread& thread);
  [[nodiscard]] std::expected<void, CoreError> append(const model::Thread& thread);
  // Drops every listed record with the id.
  [[nodiscard]] std::expected<void, CoreError> drop(std::string_view id);

  mutable util::PoisonableMutex m_list_mutex;
  // Guarded by m_list_mutex.
  std::vector<model::Thread> m_threads;

  mutable util::PoisonableMutex m_deleting_mutex;
  // Guarded by m_deleting_mutex.
  std::set<std::string, std::less<>> m_deleting;

  mutable util::PoisonableMutex m_problems_mutex;
  // Guarded by m_problems_mutex.
  std::vector<mq::catalog::Broken> m_problems;
};

// The ids of `fresh` that `previous` holds no equal record of (kept keys included), and the ids
// of `previous` that `fresh` lacks; sorted byte by byte, without repeats.
[[nodiscard]] std::vector<std::string> changed_ids(const std::vector<model::Thread>& previous,
                                                   const std::vector<model::Thread>& fresh);

// A fresh thread id that no record file holds: threadExists or threadIdHeldByUnreadableRecord
// when the drawn one is taken (drawn once, never again).
[[nodiscard]] std::expected<std::string, CoreError> fresh_id(const Path& dir);

}  // namespace mq::threads::registry
