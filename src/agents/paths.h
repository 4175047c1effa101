// Paths that a profile names relative to a session's folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mq::agents::paths {

// `root` joined with the plain names of `relative` ("." parts skipped); none for an absolute
// path, a ".." part, or nothing left. Lexical only: the disk is not consulted. Any thread.
[[nodiscard]] std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& root,
                                                                  std::string_view relative);

}  // namespace mq::agents::paths
