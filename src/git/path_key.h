// Path comparison keys: the plain text key of same_path and the component key of write turns.
#pragma once

#include <filesystem>
#include <string>

namespace mq::git::worktree {

// The path as text (invalid UTF-8 replaced), backslashes made slashes, trailing slashes dropped.
// Nothing is resolved: ".", "..", links and letter case all make different keys.
[[nodiscard]] std::string same_path_key(const std::filesystem::path& path);

// Two paths name the same place when their same_path keys are equal.
[[nodiscard]] bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The key of a folder's write turn: the path compared component by component, so repeated or
// trailing separators and "." components do not make a second key, while "..", a link or a
// relative spelling does (nothing is resolved).
[[nodiscard]] std::string component_key(const std::filesystem::path& path);

// True when `path` is `root` or lies below it, compared whole component by whole component
// (a root ".../b" does not hold ".../bc"). Nothing is resolved. `relative` receives the rest.
[[nodiscard]] bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root,
                              std::filesystem::path* relative);

}  // namespace mq::git::worktree
