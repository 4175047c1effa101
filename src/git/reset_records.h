// The run records a worktree reset takes out of a worktree, and keeping each one in the
// application home before it goes. Used by the reset, under the worktree's turn, and by a chain's
// retirement (the stamp).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace mq::git::write {

// Records that earlier resets retired and could not remove: every entry of root whose name
// begins with ".vzk.reset-", in listing order. A root that cannot be listed gives none.
[[nodiscard]] std::vector<std::filesystem::path> leftover_records(const std::filesystem::path& root);

// The folder under `<application home>/runs` that a worktree's records are kept in: its branch,
// or the worktree's folder name when HEAD is detached or cannot be read.
[[nodiscard]] std::string record_shelf(const std::filesystem::path& root);

// The name a kept record gets: the current UTC time with "-" for ":".
[[nodiscard]] std::string record_stamp();

// Copies one record whole (a folder with everything in it, a file, or a link kept as a link; never
// what a link points to) to `<application home>/runs/<shelf>/<stamp>`, with a "-2", "-3"... suffix
// when that name is already taken, and logs where it went and what was left out (named pipes,
// sockets, devices). The name is taken only once the copy is complete.
// Failure: why the record could not be kept, as a sentence part; nothing of the copy stays.
[[nodiscard]] std::expected<void, std::string> keep_record(const std::filesystem::path& record,
                                                           const std::string& shelf);

// Removes what copies into `<application home>/runs/<shelf>` that were cut short left there.
void sweep_interrupted_records(const std::string& shelf);

}  // namespace mq::git::write
