// Path helpers with whole-component semantics.
#include "util/path.h"

#include <algorithm>
#include <system_error>

namespace mq::util::path {
namespace {

// The path without a trailing separator (std::filesystem keeps one as an empty last part).
Path without_trailing_separator(const Path& path) {
  // "a/" has an empty last part, and its parent_path() is "a". The root "/" has no file name
  // either, but also no relative part, so it is returned unchanged.
  if (!path.empty() && !path.has_filename() && path.has_relative_path()) {
    return path.parent_path();
  }
  return path;
}

// Dropping a last ".." would turn "a/.." into "a", which is not its parent, so parent() and
// file_name() answer none for such paths.
bool ends_in_dots(const Path& path) {
  const Path last = path.filename();
  return last == "." || last == "..";
}

}  // namespace

Path normalize(const Path& path) {
  if (path.empty()) {
    return path;
  }
  // lexically_normal() can leave a separator at the end, "a/b/.." becoming "a/", so the trimming
  // comes after it.
  return without_trailing_separator(path.lexically_normal());
}

bool same_path(const Path& a, const Path& b) { return normalize(a) == normalize(b); }

bool is_within(const Path& path, const Path& root) {
  const Path normal_path = normalize(path);
  const Path normal_root = normalize(root);
  if (normal_path.is_absolute() != normal_root.is_absolute()) {
    return false;
  }
  // Needs its own rule, because a normalised "a" has no "." part for the loop below to match.
  if (normal_root == ".") {
    // Every relative path that does not climb out starts below ".".
    return normal_path.empty() || *normal_path.begin() != "..";
  }
  // Component-wise prefix test: iterating a path yields whole components.
  auto path_part = normal_path.begin();
  for (const auto& root_part : normal_root) {
    // "/a" runs out before "/a/b" does, and "/a/bc" differs in its second name; both are refused.
    if (path_part == normal_path.end() || *path_part != root_part) {
      return false;
    }
    ++path_part;
  }
  return true;
}

Path join(const Path& base, const Path& tail) { return base / tail; }

std::optional<Path> parent(const Path& path) {
  const Path trimmed = without_trailing_separator(path);
  if (!trimmed.has_filename() || ends_in_dots(trimmed)) {
    return std::nullopt;
  }
  return trimmed.parent_path();
}

std::optional<Path> file_name(const Path& path) {
  const Path trimmed = without_trailing_separator(path);
  if (!trimmed.has_filename() || ends_in_dots(trimmed)) {
    return std::nullopt;
  }
  return trimmed.filename();
}

std::expected<Path, IoError> resolve(const Path& path) {
  std::error_code error;
  // Made absolute first, because weakly_canonical can leave a path relative when no part of it
  // exists.
  const Path absolute = std::filesystem::absolute(path, error);
  if (error) {
    return std::unexpected(IoError::from_os(error.value()));
  }
  Path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) {
    return std::unexpected(IoError::from_os(error.value()));
  }
  return without_trailing_separator(resolved);
}

std::optional<Path> confine(const Path& root, const Path& path) {
  auto resolved_root = resolve(root);
  if (!resolved_root) {
    return std::nullopt;
  }
  // Both sides are resolved, so a root that is itself reached through a link still matches. An
  // absolute path is not joined to the root, only tested against it.
  auto resolved = resolve(path.is_absolute() ? path : *resolved_root / path);
  if (!resolved || !is_within(*resolved, *resolved_root)) {
    return std::nullopt;
  }
  return *resolved;
}

}  // namespace mq::util::path
