// Branch-name checks for refs that come from records.
#include "git/refs.h"

#include "git/errors.h"

#include <fmt/format.h>

namespace mq::git::refs {

// Tests a name against whole-name rules, then byte by byte, then per slash-separated component,
// stopping at the first broken rule; checked_branch turns that refusal into an error.
bool is_branch_name(std::string_view name) {
  if (name.empty() || name == "@" || name == "HEAD" || name.starts_with('-')) return false;
  if (name.starts_with('/') || name.ends_with('/') || name.ends_with('.')) return false;
  if (name.find("//") != std::string_view::npos || name.find("..") != std::string_view::npos ||
      name.find("@{") != std::string_view::npos) {
    return false;
  }
  for (const char c : name) {
    // Where plain char is signed, 0xC3 would be negative and fall below 0x20, refusing UTF-8
    // names.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view(" ~^:?*[\\").find(c) != std::string_view::npos) return false;
  }
  std::size_t start = 0;
  // For "a/.b" the components are "a" and ".b"; the last one ends at size(), so start becomes 5
  // and the loop stops.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view component = name.substr(start, end - start);
    if (component.starts_with('.') || component.ends_with(".lock")) return false;
    start = end + 1;
  }
  return true;
}

std::expected<std::string, CoreError> checked_branch(const std::string& name) {
  if (!is_branch_name(name)) {
    return std::unexpected(git_error(fmt::format("'{}' is not a valid branch name", name)));
  }
  return name;
}

}  // namespace mq::git::refs
