// Keeping a record file that this version could not read out of the way of the write that would
// replace it.
#pragma once

#include <expected>
#include <filesystem>

#include "util/core_error.h"

namespace mq::util {

// Renames the file at `path` to `<path>.unreadable-<UTC time>` in the same folder (it may hold
// another version's records, or a hand edit worth keeping), with "-2", "-3"... after the time when
// that name is taken. Answers the name it was kept under; ioError when it could not be moved.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> set_aside_unreadable(const std::filesystem::path& path);

// Keeps the file at `path` under the same kind of name as set_aside_unreadable, but leaves it where
// it is too (a second link to it, or a copy where the file system has no links), so that a process
// killed before the file is written anew still finds it in its place. Answers the name it was kept
// under; ioError when it could not be kept.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> keep_aside_unreadable(const std::filesystem::path& path);

}  // namespace mq::util
