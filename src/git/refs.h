// Branch names that reach git as arguments. A branch read from a record (thread, development,
// chain) may have been written by another tool: it must be a name git accepts as a branch, and it
// goes to git after "--end-of-options", so that nothing read from a file becomes an option.
#pragma once

#include "util/core_error.h"

#include <expected>
#include <string>
#include <string_view>

namespace mq::git::refs {

// Put before ref arguments that come from a file or a caller.
inline constexpr std::string_view end_of_options = "--end-of-options";

// True when `name` is a branch name git accepts (the rules of `git check-ref-format --branch` for
// a plain name): not empty, not "@" or "HEAD", no leading "-" or "/", no trailing "/" or ".", no
// "//", "..", "@{", no component starting with "." or ending in ".lock", and none of the bytes
// below 0x20, 0x7F, blank, "~", "^", ":", "?", "*", "[", "\".
[[nodiscard]] bool is_branch_name(std::string_view name);

// The name unchanged when it is a branch name, else gitError "'<name>' is not a valid branch
// name", before any git runs.
[[nodiscard]] std::expected<std::string, CoreError> checked_branch(const std::string& name);

}  // namespace mq::git::refs
