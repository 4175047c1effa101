// Setting unreadable record files aside.
#include "util/set_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "util/fd.h"
#include "util/fs.h"
#include "util/time.h"

namespace mq::util {
namespace {

// One attempt to keep the file under `aside`: 0 when it is kept, else the errno (EEXIST when that
// name is taken).
using Keep = std::function<int(const std::filesystem::path& aside)>;

std::expected<std::filesystem::path, CoreError> under_a_free_name(const std::filesystem::path& path, const Keep& keep) {
  std::filesystem::path stem = path;
  stem += ".unreadable-" + time::now_iso8601();
  // Two files set aside within one second must not overwrite one another.
  constexpr int attempts = 1000;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::filesystem::path aside = stem;
    if (attempt > 1) aside += "-" + std::to_string(attempt);
    const int error = keep(aside);
    if (error == 0) return aside;
    if (error != EEXIST) return std::unexpected(CoreError::from_io(error));
  }
  return std::unexpected(CoreError::from_io(EEXIST));
}

int moved(const std::filesystem::path& path, const std::filesystem::path& aside) {
  if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system that cannot refuse to replace: look first.
  struct stat info {};
  if (::lstat(aside.c_str(), &info) == 0) return EEXIST;
  return std::rename(path.c_str(), aside.c_str()) == 0 ? 0 : errno;
}

// A failure's errno, never 0: 0 means kept.
int os_error_of(const IoError& error) { return error.os_error != 0 ? error.os_error : EIO; }

// The bytes under a new name that no one else holds (created exclusively), flushed.
int copied(const std::filesystem::path& path, const std::filesystem::path& aside) {
  auto bytes = fs::read_file(path);
  if (!bytes) return os_error_of(bytes.error());
  auto out = open_fd(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!out) return os_error_of(out.error());
  auto written = write_all(out->get(), bytes->data(), bytes->size());
  if (written && ::fsync(out->get()) == 0) return 0;
  const int error = written ? errno : os_error_of(written.error());
  ::unlink(aside.c_str());
  return error;
}

int linked(const std::filesystem::path& path, const std::filesystem::path& aside) {
  if (::link(path.c_str(), aside.c_str()) == 0) return 0;
  // Links cannot be made here (a file system without them): the bytes are copied instead.
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV) return copied(path, aside);
  return errno;
}

}  // namespace

std::expected<std::filesystem::path, CoreError> set_aside_unreadable(const std::filesystem::path& path) {
  return under_a_free_name(path, [&path](const std::filesystem::path& aside) { return moved(path, aside); });
}

std::expected<std::filesystem::path, CoreError> keep_aside_unreadable(const std::filesystem::path& path) {
  return under_a_free_name(path, [&path](const std::filesystem::path& aside) { return linked(path, aside); });
}

}  // namespace mq::util
