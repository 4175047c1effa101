// Program lookup on the process's PATH or on the PATH of a child's environment.
#include "launch/launch.h"

#include "util/utf8.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace mq::launch {
namespace {

std::optional<struct stat> stat_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool is_regular_file(const std::string& path) {
  auto info = stat_of(path);
  return info && S_ISREG(info->st_mode);
}

bool is_executable_file(const std::string& path) {
  auto info = stat_of(path);
  return info && S_ISREG(info->st_mode) && (info->st_mode & 0111) != 0;
}

bool is_path_like(std::string_view program) {
  return program.starts_with('/') || component_count(program) >= 2;
}

// folder/program the way a path join does: no separator doubled, an empty folder is the current
// one.
std::string candidate_in(std::string_view folder, std::string_view program) {
  std::string candidate(folder);
  if (!candidate.empty() && !candidate.ends_with('/')) candidate += '/';
  candidate += program;
  return candidate;
}

// Calls `visit` with each piece of `search` split at ':', empty pieces included; stops at the
// first true.
template <typename Visit>
bool any_folder(std::string_view search, Visit visit) {
  for (;;) {
    auto colon = search.find(':');
    if (visit(search.substr(0, colon))) return true;
    if (colon == std::string_view::npos) return false;
    search.remove_prefix(colon + 1);
  }
}

}  // namespace

std::size_t component_count(std::string_view program) {
  std::size_t count = program.starts_with('/') ? 1 : 0;
  // "." counts only as the very first part ("./tool"); elsewhere ("a/./b", "/./a") it adds nothing.
  bool leading = !program.starts_with('/');
  for (;;) {
    auto slash = program.find('/');
    auto part = program.substr(0, slash);
    if (!part.empty() && (part != "." || leading)) ++count;
    leading = false;
    if (slash == std::string_view::npos) return count;
    program.remove_prefix(slash + 1);
  }
}

bool exists(std::string_view program) {
  if (program.empty()) return false;
  if (is_path_like(program)) return is_regular_file(std::string(program));
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  return any_folder(path, [&](std::string_view folder) {
    return is_regular_file(candidate_in(folder, program));
  });
}

std::expected<Resolved, NotFound> resolve_in(
    std::string_view program, const std::vector<std::pair<std::string, std::string>>& env) {
  std::string search;
  bool from_env = false;
  for (const auto& [name, value] : env) {
    if (name != "PATH") continue;
    search = value;
    from_env = true;
  }
  if (!from_env) {
    const char* path = std::getenv("PATH");
    if (path != nullptr) search = path;
  }
  auto found = [](std::string path) {
    return Resolved{.path = path, .program = Program{.program = path, .leading_args = {}}};
  };
  if (!program.empty() && is_path_like(program)) {
    if (is_regular_file(std::string(program))) return found(std::string(program));
    return std::unexpected(NotFound{util::utf8::decode_lossy(search)});
  }
  std::string hit;
  bool any = any_folder(search, [&](std::string_view folder) {
    auto candidate = candidate_in(folder, program);
    if (!is_executable_file(candidate)) return false;
    hit = std::move(candidate);
    return true;
  });
  if (any && !program.empty()) return found(std::move(hit));
  return std::unexpected(NotFound{util::utf8::decode_lossy(search)});
}

Program resolve(std::string_view program) { return Program{std::string(program), {}}; }

}  // namespace mq::launch
