// Setting unreadable record files aside.
#include "util/set_aside.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "util/time.h"

namespace mq::util {

std::expected<std::filesystem::path, CoreError> set_aside_unreadable(const std::filesystem::path& path) {
  std::filesystem::path stem = path;
  stem += ".unreadable-" + time::now_iso8601();
  // Two files set aside within one second must not overwrite one another.
  constexpr int attempts = 1000;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::filesystem::path aside = stem;
    if (attempt > 1) aside += "-" + std::to_string(attempt);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
    if (errno == EEXIST) continue;
    if (errno != EINVAL) return std::unexpected(CoreError::from_io(errno));
    // A file system that cannot refuse to replace: look first.
    struct stat info {};
    if (::lstat(aside.c_str(), &info) == 0) continue;
    if (std::rename(path.c_str(), aside.c_str()) != 0) return std::unexpected(CoreError::from_io(errno));
    return aside;
  }
  return std::unexpected(CoreError::from_io(EEXIST));
}

}  // namespace mq::util
