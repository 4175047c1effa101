// Where a thread's briefing file lies, and its removal.
#include "developments/briefing.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>

#include "util/result.h"
#include "paths/paths.h"
#include "util/file_id.h"
#include "util/path.h"

namespace mq::briefing {

std::expected<std::filesystem::path, CoreError> path_for(std::string_view name) {
  MQ_ASSIGN_OR_RETURN(const std::filesystem::path home, paths::morvaquentis_home());
  const std::filesystem::path folder = home / "briefings";
  const std::string file = std::string(name) + ".md";
  // One plain component: no separator of either kind, no NUL, not "." or "..".
  const std::filesystem::path path = folder / file;
  if (!util::is_safe_file_id(file) || !util::path::parent(path) ||
      !util::path::same_path(*util::path::parent(path), folder)) {
    return std::unexpected(CoreError::from_io(
        fmt::format("'{}' no puede nombrar un briefing: la ruta saldría de {}", name, folder.string())));
  }
  return path;
}

std::expected<void, CoreError> remove(std::string_view name) {
  MQ_ASSIGN_OR_RETURN(const std::filesystem::path path, path_for(name));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(CoreError::from_io(errno));
  return {};
}

}  // namespace mq::briefing
