// File access inside a root folder for the window's file tree and editor: confinement of a
// relative path, one-level listings, bounded text reads and replace-only writes. Nothing here
// creates files or folders, and nothing outside the root is read or written. Any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/core_error.h"

namespace mq::fs {

// Files above this many bytes are refused by reads.
inline constexpr std::uint64_t read_limit = 2'097'152;

// `root` joined with `relative`. Refused with pathOutsideRoot (relative and root as passed): an
// absolute path, any ".." component (even a/../b), and a path that leaves the root once the
// symbolic links on disk are resolved. "" and "." give the root; repeated and trailing "/" and
// "." components are ignored.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> resolve_inside(
    const std::filesystem::path& root, const std::string& relative);

namespace tree {

struct TreeEntry {
  std::string path;  // relative to the root, "/"-separated
  std::string name;
  bool is_dir = false;
  std::optional<std::string> state;
  friend bool operator==(const TreeEntry&, const TreeEntry&) = default;
};

// {"path", "name", "isDir"[, "state"]}.
[[nodiscard]] nlohmann::ordered_json to_json(const TreeEntry& entry);

// The entries of `folder` inside `root`, one level, ".git" left out: folders first, then by
// lowercase name; a symbolic link lists as a file. Fails with pathOutsideRoot or ioError.
[[nodiscard]] std::expected<std::vector<TreeEntry>, CoreError> list(const std::string& root,
                                                                     const std::string& folder);

}  // namespace tree

namespace edit {

// The text of a file inside `root`. Fails with pathOutsideRoot, fileTooLarge (over 2 MiB, checked
// before reading), fileNotText (not UTF-8) or ioError (missing, a folder).
[[nodiscard]] std::expected<std::string, CoreError> read(const std::string& root, const std::string& path);

// Replaces an existing regular file inside `root` with `content` by atomic replace, keeping its
// permission bits. Fails with pathOutsideRoot, notAnExistingFile (missing or not a regular file;
// nothing is created) or ioError (the file is left as it was).
[[nodiscard]] std::expected<void, CoreError> write(const std::string& root, const std::string& path,
                                                   const std::string& content);

// The checks of `read` on a path given whole (no root): fileTooLarge and fileNotText name `shown`.
[[nodiscard]] std::expected<std::string, CoreError> read_text_file(const std::filesystem::path& path,
                                                                   const std::string& shown);

}  // namespace edit
}  // namespace mq::fs
