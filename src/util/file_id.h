// Checks for ids that become file names (threads, developments, languages, task registers, days).
#pragma once

#include <cstddef>
#include <string_view>

namespace mq::util {

// The longest id in bytes: the file named after an id gets an extension, and its replace goes
// through a temporary ".<name>.<pid>.<counter>.tmp" that must still fit the 255 bytes a file
// name may have.
inline constexpr std::size_t max_file_id_bytes = 200;

// True when `id` can name a file inside a folder without leaving it: not empty, not "." or "..",
// at most max_file_id_bytes long, and free of '/', '\\' and NUL.
[[nodiscard]] bool is_safe_file_id(std::string_view id);

}  // namespace mq::util
