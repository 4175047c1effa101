// Builds the error values of git integration.
#include "git/errors.h"

namespace mq::git {

CoreError git_error(std::string text) { return CoreError::git_error(std::move(text)); }

// The kind is tested before the field is read, so a caller can use the null result to tell a
// gitError from other kinds.
const std::string* git_error_text(const CoreError& error) {
  if (error.kind() != "gitError") return nullptr;
  return error.text("0");
}

std::string display(const CoreError& error) { return error.to_string(); }

CoreError discard_path_outside_root(std::string path, std::string root, std::string reason) {
  return CoreError::discard_path_outside_root(
      {.path = std::move(path), .root = std::move(root), .reason = std::move(reason)});
}

CoreError development_merge_refused(std::string branch, std::string reason,
                                    std::vector<std::string> paths) {
  return CoreError::development_merge_refused(
      {.branch = std::move(branch), .reason = std::move(reason), .paths = std::move(paths)});
}

CoreError development_merge_conflicted(std::vector<std::string> paths, bool half_merged,
                                       std::string message) {
  // Designated initialisers must follow the declaration order of the fields, so `half_merged`
  // comes last here although it is the second parameter. Reordering them to match the parameters
  // would not compile.
  return CoreError::development_merge_conflicted(
      {.paths = std::move(paths), .message = std::move(message), .half_merged = half_merged});
}

}  // namespace mq::git
