// The run records a worktree reset takes out of a worktree, and keeping each one in the
// application home before it goes. Used by the reset, under the worktree's turn, and by a chain's
// retirement (the stamp, and setting a kept record aside for deletion).
#pragma once

#include "util/core_error.h"
#include "util/fd.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace mq::git::write {

// How long lock_reset waits for another process's reset of the same worktree (tests shorten it).
[[nodiscard]] std::chrono::milliseconds& reset_lock_patience();

// Takes the lock that serialises resets of the worktree `root` across processes: an exclusive
// lock on a file in the worktree's git folder, held as long as the descriptor is. Waits up to
// reset_lock_patience while another process holds it. Failure: the git folder cannot be read
// (gitError), the file cannot be opened or locked (worktreeResetIncomplete), or another process
// held it all that time (worktreeResetBusy); nothing was touched then.
[[nodiscard]] std::expected<util::UniqueFd, CoreError> lock_reset(const std::filesystem::path& root);

// Records that earlier resets retired and could not remove: every entry of root whose name
// begins with ".vzk.reset-", in listing order. A root that cannot be listed gives none.
[[nodiscard]] std::vector<std::filesystem::path> leftover_records(const std::filesystem::path& root);

// Records that an earlier reset had kept and was deleting when it was cut short: every entry of
// root whose name begins with ".vzk.deleting-". A root that cannot be listed gives none.
[[nodiscard]] std::vector<std::filesystem::path> records_being_deleted(const std::filesystem::path& root);

// Renames a record that is kept elsewhere to a new name in its folder that marks it as being
// deleted (one rename, so it is never seen half deleted under a name a reset would keep).
// Failure: the rename's reason; the record is whole under its name.
[[nodiscard]] std::expected<std::filesystem::path, std::error_code> set_for_deletion(
    const std::filesystem::path& record);

// Removes a record with everything in it, its folders the user may not read or empty included.
// Failure: worktreeResetIncomplete, "<the record>: <why>"; worktreeResetBlocked when another
// user's folder in it or a read-only file system stands in the way, which a further reset would
// meet the same, naming that entry and what the user can do. What was removed before stays removed.
[[nodiscard]] std::expected<void, CoreError> delete_record(const std::filesystem::path& record);

// The folder under `<application home>/runs` that a worktree's records are kept in: its branch,
// or the worktree's folder name when HEAD is detached or cannot be read.
[[nodiscard]] std::string record_shelf(const std::filesystem::path& root);

// The name a kept record gets: the current UTC time with "-" for ":".
[[nodiscard]] std::string record_stamp();

// Copies one record whole (a folder with everything in it, a file, or a link kept as a link; never
// what a link points to) to `<application home>/runs/<shelf>/<stamp>`, unless the shelf holds a
// copy of the same content already (then nothing is written), with a "-2", "-3"... suffix
// when that name is already taken, and logs where it went and what was left out (named pipes,
// sockets, devices, what the user may not read), every name escaped for one log line. The name is
// taken only once the copy is complete. A record whose content cannot all be copied (what the
// user may not read, folders nested too deep) is not kept at all.
// Failure: worktreeResetIncomplete, why the record could not be kept; nothing of the copy stays,
// and the record is as it was. worktreeResetBlocked instead when a further reset would meet the
// same (content it cannot copy, an application home that cannot be named, a full disk, a used-up
// quota, a read-only file system, a folder the user may not write, a file where a folder must
// be), naming it and what the user can do.
[[nodiscard]] std::expected<void, CoreError> keep_record(const std::filesystem::path& record,
                                                         const std::string& shelf);

// Removes what copies into `<application home>/runs/<shelf>` that were cut short left there.
void sweep_interrupted_records(const std::string& shelf);

// The records of a worktree that a reset keeps and then removes.
struct KeptRecords {
  std::vector<std::filesystem::path> leftovers;  // of earlier resets, in listing order
  bool current = false;                          // whether there is a ".vzk"
};

// Keeps every record of `root` in the application home, the leftovers first, each once: a record
// that a reset cut short after its copy had kept already is recognised, not copied again; what
// copies cut short left in its shelf is swept first. Runs before anything of the worktree is
// touched. Failure: as keep_record; the worktree, its index and its records are as they were.
[[nodiscard]] std::expected<KeptRecords, CoreError> keep_records(const std::filesystem::path& root);

// Removes what keep_records kept, once the tree is restored, and finishes the deletions earlier
// resets left. Failure: worktreeResetLocked when ".vzk" cannot be moved aside (nothing removed
// then), else as set_for_deletion and delete_record.
[[nodiscard]] std::expected<void, CoreError> remove_kept_records(const std::filesystem::path& root,
                                                                 const KeptRecords& kept);

// The error of a git step that restores the tree of `root` and failed with `error`: when git's
// index lock file is there, worktreeResetBlocked naming it and what the user can do (a further
// reset would meet it too), else worktreeResetIncomplete with the failure's display.
[[nodiscard]] CoreError tree_not_restored(const std::filesystem::path& root, const CoreError& error);

}  // namespace mq::git::write
