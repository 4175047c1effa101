// Path helpers with whole-component semantics: normalisation, comparison, containment, confinement.
#pragma once

#include "util/fs_error.h"

#include <expected>
#include <filesystem>
#include <optional>

namespace mq::util::path {

using Path = std::filesystem::path;

// Lexical normal form: "." parts dropped, "x/.." pairs folded, repeated and trailing separators
// removed; symbolic links are not consulted. "a/./b/../c" gives "a/c", "/.." gives "/", "a/.."
// gives ".", and a leading ".." of a relative path stays. The empty path stays empty.
[[nodiscard]] Path normalize(const Path& path);

// True when both name the same place lexically (after `normalize`): "a/b/" and "a/b" are the same.
[[nodiscard]] bool same_path(const Path& a, const Path& b);

// True when `path` is `root` or lies below it, compared by whole components after `normalize`:
// "/a/b/c" is within "/a/b", "/a/bc" is not. An absolute and a relative path never contain each
// other. Purely lexical: use `confine` for paths that may hold symbolic links.
[[nodiscard]] bool is_within(const Path& path, const Path& root);

// `base` / `tail` with std::filesystem's rule: an absolute `tail` replaces `base`. Paths from
// outside must go through `confine` instead.
[[nodiscard]] Path join(const Path& base, const Path& tail);

// The path without its last component, ignoring a trailing separator: "a/b/" gives "a", "a"
// gives "" (the empty path), "/a" gives "/". None for "/", "" and paths ending in ".." or ".".
[[nodiscard]] std::optional<Path> parent(const Path& path);

// The last component, ignoring a trailing separator: "a/b/" gives "b". None for "/", "" and
// paths ending in ".." or ".".
[[nodiscard]] std::optional<Path> file_name(const Path& path);

// Resolves symbolic links in the longest prefix of `path` that exists, appends the rest and
// normalises it lexically (std::filesystem::weakly_canonical). A relative path is taken from the
// current folder. Failure: the errno of the lookup (for example EACCES on the existing prefix).
[[nodiscard]] std::expected<Path, IoError> resolve(const Path& path);

// `path` (relative paths taken from `root`) resolved with `resolve`, when the result is within
// `root` resolved the same way; none when it escapes (by "..", an absolute path or a symbolic
// link) or cannot be resolved. Any thread may call; the answer is only as lasting as the links
// it followed.
[[nodiscard]] std::optional<Path> confine(const Path& root, const Path& path);

}  // namespace mq::util::path
