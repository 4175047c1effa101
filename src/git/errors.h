// The error values that git integration gives back, built in one place over the shared error type.
#pragma once

#include "util/core_error.h"

#include <string>
#include <string_view>
#include <vector>

namespace mq::git {

// Kind gitError, shown as "git error: {text}".
[[nodiscard]] CoreError git_error(std::string text);
// The text of a gitError (without "git error: "), or null for another kind.
[[nodiscard]] const std::string* git_error_text(const CoreError& error);
// The display form, as it reaches the window.
[[nodiscard]] std::string display(const CoreError& error);

[[nodiscard]] CoreError discard_path_outside_root(std::string path, std::string root,
                                                  std::string reason);
[[nodiscard]] CoreError development_merge_refused(std::string branch, std::string reason,
                                                  std::vector<std::string> paths);
[[nodiscard]] CoreError development_merge_conflicted(std::vector<std::string> paths,
                                                     bool half_merged, std::string message);

}  // namespace mq::git
