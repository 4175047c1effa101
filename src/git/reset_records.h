// The run records a worktree reset takes out of a worktree, and keeping each one in the
// application home before it goes. Used only by the reset, under the worktree's turn.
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

// Copies one record whole (a folder with everything in it, or a single file or link) to
// `<application home>/runs/<shelf>/<stamp>`, the stamp being the current UTC time with "-" for
// ":" and a "-2", "-3"... suffix when that name is already taken, and logs where it went.
// Failure: why the record could not be kept, as a sentence part; what was copied stays.
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_record(const std::filesystem::path& record,
                                                                            const std::string& shelf);

}  // namespace mq::git::write
