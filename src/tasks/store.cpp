// Task-list paths, whole-file reads and the append primitive.
#include "tasks/store.h"

#include "paths/paths.h"
#include "tasks/failure.h"
#include "tasks/fold.h"
#include "util/utf8.h"
#include "util/fd.h"
#include "util/file_id.h"
#include "util/fs.h"
#include "util/fs_error.h"
#include "util/time.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <fmt/format.h>

namespace mq::tasks {
namespace {

namespace fs = std::filesystem;

void lock(int fd, int operation) {
  // Advisory, and only between the parties that take it; a file system without flock still
  // gets the single O_APPEND write, which keeps lines whole.
  while (::flock(fd, operation) != 0 && errno == EINTR) {
  }
}

// How many bytes of the file to fold: its length under a shared lock, so that an append in
// progress (which holds the exclusive one) is seen whole or not at all. Lines before that length
// never change, so the lock is not kept while they are read and folded. Any other kind of file is
// read to its end under the lock.
std::uint64_t settled_length(int fd) {
  lock(fd, LOCK_SH);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  lock(fd, LOCK_UN);
  return static_cast<std::uint64_t>(info.st_size);
}

// Folds the file as it is read, a piece at a time: the list never needs a copy of the whole file.
std::optional<std::vector<ThreadTask>> fold_file(int fd) {
  std::uint64_t left = settled_length(fd);
  struct stat info {};
  LineFold lines(::fstat(fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0);
  // Below the size that malloc serves by mapping fresh pages, which would fault on every read.
  std::size_t capacity = std::size_t{64} * 1024;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t filled = 0;
  while (left > 0) {
    // A line longer than the buffer: the buffer grows until the line fits.
    if (filled == capacity) {
      auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
      std::memcpy(larger.get(), buffer.get(), filled);
      buffer = std::move(larger);
      capacity *= 2;
    }
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(capacity - filled, left));
    const ssize_t got = ::read(fd, buffer.get() + filled, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    left -= static_cast<std::uint64_t>(got);
    const std::size_t used = lines.fold_lines(std::string_view(buffer.get(), filled));
    std::memmove(buffer.get(), buffer.get() + used, filled - used);
    filled -= used;
  }
  return std::move(lines).finish(std::string_view(buffer.get(), filled));
}

}  // namespace

std::expected<fs::path, CoreError> tasks_dir() {
  auto home = paths::morvaquentis_home();
  if (!home) return std::unexpected(std::move(home.error()));
  return *home / "tasks";
}

std::expected<fs::path, CoreError> app_path() {
  auto dir = tasks_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  return *dir / "app.jsonl";
}

std::expected<fs::path, CoreError> path_for(std::string_view thread_id) {
  if (!util::is_safe_file_id(thread_id) || thread_id == "app") {
    return std::unexpected(failure::thread_not_found(std::string(thread_id)));
  }
  auto dir = tasks_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  return *dir / fmt::format("{}.jsonl", thread_id);
}

std::optional<std::string> thread_of(const fs::path& path) {
  if (path.extension() != ".jsonl" || path.filename() == "app.jsonl") return std::nullopt;
  // Lossy: the watcher reports any name it sees, valid UTF-8 or not.
  return util::utf8::decode_lossy(path.stem().string());
}

std::vector<ThreadTask> load_at(const fs::path& path) {
  const auto fd = util::open_fd(path.c_str(), O_RDONLY);
  if (!fd) return {};
  auto folded = fold_file(fd->get());
  if (!folded) return {};
  std::vector<ThreadTask> tasks = std::move(*folded);
  if (path.filename() != "app.jsonl") {
    for (ThreadTask& task : tasks) {
      task.project.reset();
      task.identifiers.reset();
      task.development.reset();
    }
  }
  return tasks;
}

std::expected<std::uint64_t, CoreError> append(const fs::path& path, std::string_view line) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return std::unexpected(failure::no_home_dir());
  if (auto made = util::fs::create_folders(parent); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  auto fd = util::open_fd(path.c_str(), O_RDWR | O_APPEND | O_CREAT, 0666);
  if (!fd) return std::unexpected(util::to_core_error(fd.error()));
  lock(fd->get(), LOCK_EX);

  std::string buffer;
  buffer.reserve(line.size() + 2);
  if (util::fs::ends_mid_line(fd->get())) buffer += '\n';
  buffer += line;
  buffer += '\n';
  if (auto wrote = util::write_all(fd->get(), buffer.data(), buffer.size()); !wrote) {
    return std::unexpected(util::to_core_error(wrote.error()));
  }
  const off_t position = ::lseek(fd->get(), 0, SEEK_CUR);
  if (position < 0) return std::unexpected(util::to_core_error(util::IoError::last_os_error()));
  return static_cast<std::uint64_t>(position);
}

std::expected<std::uint64_t, CoreError> line_number_at(const fs::path& path,
                                                       std::uint64_t position) {
  auto data = util::fs::read_file(path);
  if (!data) return std::unexpected(util::to_core_error(data.error()));
  const std::string_view counted = std::string_view(*data).substr(
      0, static_cast<std::size_t>(std::min<std::uint64_t>(position, data->size())));
  return static_cast<std::uint64_t>(std::count(counted.begin(), counted.end(), '\n'));
}

std::string now_iso8601() { return util::time::now_iso8601(); }

}  // namespace mq::tasks
