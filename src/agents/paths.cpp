// Resolving profile paths inside a folder.
#include "agents/paths.h"

namespace mq::agents::paths {

std::optional<std::filesystem::path> resolve_inside(const std::filesystem::path& root,
                                                    std::string_view relative) {
  const std::filesystem::path path{std::string(relative)};
  if (path.has_root_path()) return std::nullopt;
  std::filesystem::path kept;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;  // an empty part comes from a trailing separator
    if (part == "..") return std::nullopt;
    kept /= part;
  }
  if (kept.empty()) return std::nullopt;
  return root / kept;
}

}  // namespace mq::agents::paths
