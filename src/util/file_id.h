// Checks for ids that become file names (threads, developments, languages, task registers, days).
#pragma once

#include <string_view>

namespace mq::util {

// True when `id` can name a file inside a folder without leaving it: not empty, not "." or "..",
// and free of '/', '\\' and NUL.
[[nodiscard]] bool is_safe_file_id(std::string_view id);

}  // namespace mq::util
