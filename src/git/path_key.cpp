// Path comparison keys.
#include "git/path_key.h"

#include "git/text.h"

#include <string_view>
#include <vector>

namespace mq::git::worktree {
namespace {

// Turns paths into comparable text by two separate rules, without looking at the disk.
// same_path_key edits the whole string, while component_key and lies_under first split it with
// components_of into an absolute flag and names. Those names are views into the caller's string,
// so it must outlive them.
struct Components {
  bool absolute = false;
  std::vector<std::string_view> names;
};

// Components of a path's text, empty and "." components dropped.
Components components_of(std::string_view text) {
  Components out;
  out.absolute = text.starts_with('/');
  for (std::string_view piece : text::split(text, "/")) {
    if (piece.empty() || piece == ".") continue;
    out.names.push_back(piece);
  }
  return out;
}

}  // namespace

// The root "/" is stripped down to an empty key, equal to that of an empty path.
std::string same_path_key(const std::filesystem::path& path) {
  std::string key = text::decode(path.string());
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return same_path_key(a) == same_path_key(b);
}

std::string component_key(const std::filesystem::path& path) {
  const std::string text = path.string();
  const Components parts = components_of(text);
  std::string key;
  if (parts.absolute) key.push_back('/');
  for (std::size_t i = 0; i < parts.names.size(); ++i) {
    if (i > 0) key.push_back('/');
    key.append(parts.names[i]);
  }
  // Only a relative path without names is still empty here, so "" and "./" share the key ".",
  // while "/" keeps its slash.
  if (key.empty()) key.push_back('.');
  return key;
}

bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root,
                std::filesystem::path* relative) {
  const std::string path_text = path.string();
  const std::string root_text = root.string();
  const Components inner = components_of(path_text);
  const Components outer = components_of(root_text);
  // The length test also keeps the next loop inside inner.names: /w has one name against the two
  // of /w/b and stops here.
  if (inner.absolute != outer.absolute || inner.names.size() < outer.names.size()) return false;
  for (std::size_t i = 0; i < outer.names.size(); ++i) {
    if (inner.names[i] != outer.names[i]) return false;
  }
  // A false answer leaves relative untouched; the root itself yields an empty path.
  if (relative != nullptr) {
    std::filesystem::path rest;
    for (std::size_t i = outer.names.size(); i < inner.names.size(); ++i) rest /= inner.names[i];
    *relative = rest;
  }
  return true;
}

}  // namespace mq::git::worktree
