// Resolving waiting-setup paths under the home folder.
#include "agents/waiting_setup.h"

namespace mq::agents::waiting_setup {

std::optional<std::filesystem::path> resolve_under_home(const std::filesystem::path& home,
                                                        std::string_view text) {
  if (text != "~" && !text.starts_with("~/") && !text.starts_with("~\\")) return std::nullopt;
  std::filesystem::path result = home;
  const std::filesystem::path rest{std::string(text.size() > 1 ? text.substr(2) : std::string_view())};
  if (rest.has_root_path()) return std::nullopt;
  for (const auto& part : rest) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    result /= part;
  }
  return result;
}

}  // namespace mq::agents::waiting_setup
