// The briefing file of a thread, `<application home>/briefings/<thread id>.md`: where it lies and
// its removal.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "util/core_error.h"

namespace mq::briefing {

// The briefing file of `name` (a thread id). ioError when "<name>.md" is not one plain file name
// inside the briefings folder; noHomeDir without an application home. Creates nothing.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> path_for(std::string_view name);

// Deletes the briefing file; a missing file is fine. The errors of path_for, or ioError.
[[nodiscard]] std::expected<void, CoreError> remove(std::string_view name);

}  // namespace mq::briefing
