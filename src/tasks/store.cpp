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
#include "util/result.h"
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

// The longest line kept for folding. The programs write lines of some hundred kilobytes at most
// (a description of 32,000 characters, every one escaped); a longer line is counted and skipped
// unread, so a file without line ends never makes the reader hold all of it.
constexpr std::size_t max_line_bytes = std::size_t{16} << 20;

std::string_view kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a folder";
  return "something else";
}

// A task list is only ever a regular file: a named pipe blocks its reader until some writer
// comes, and a device (a link to /dev/zero, say) never ends. One too long to read is not written
// either, since no answer could be read back from it.
std::expected<void, CoreError> usable_list(const fs::path& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(CoreError::from_io(fmt::format(
        "{} is {}, not a regular file, so it is not used as a task list", path.string(), kind_of(info.st_mode))));
  }
  if (static_cast<std::uint64_t>(info.st_size) > max_list_bytes) {
    return std::unexpected(CoreError::from_io(fmt::format(
        "{} holds {} bytes, more than the {} a task list may hold", path.string(), info.st_size, max_list_bytes)));
  }
  return {};
}

// How many bytes of the file to fold: its length under a shared lock, so that an append in
// progress (which holds the exclusive one) is seen whole or not at all. Lines before that length
// never change, so the lock is not kept while they are read and folded.
std::optional<std::uint64_t> settled_length(int fd) {
  lock(fd, LOCK_SH);
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  lock(fd, LOCK_UN);
  if (!known) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

// Folds the file as it is read, a piece at a time: the list never needs a copy of the whole file.
std::optional<std::vector<ThreadTask>> fold_file(int fd) {
  const auto length = settled_length(fd);
  if (!length) return std::nullopt;
  std::uint64_t left = *length;
  LineFold lines(left);
  // Below the size that malloc serves by mapping fresh pages, which would fault on every read.
  std::size_t capacity = std::size_t{64} * 1024;
  auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t filled = 0;
  bool skipping = false;
  while (left > 0) {
    if (filled == capacity && capacity >= max_line_bytes) {
      skipping = true;
      filled = 0;
    } else if (filled == capacity) {
      // A line longer than the buffer: the buffer grows until the line fits.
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
    if (skipping) {
      const auto* end = static_cast<const char*>(std::memchr(buffer.get(), '\n', filled));
      if (end == nullptr) {
        filled = 0;
        continue;
      }
      lines.skip_line();
      const auto after = static_cast<std::size_t>(end - buffer.get()) + 1;
      std::memmove(buffer.get(), buffer.get() + after, filled - after);
      filled -= after;
      skipping = false;
    }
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

std::expected<std::vector<ThreadTask>, CoreError> read_list(const fs::path& path) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer before the check below.
  const auto fd = util::open_fd(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (!fd) return std::vector<ThreadTask>{};
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return std::vector<ThreadTask>{};
  MQ_TRY(usable_list(path, info));
  auto folded = fold_file(fd->get());
  if (!folded) return std::vector<ThreadTask>{};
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

std::vector<ThreadTask> load_at(const fs::path& path) {
  auto tasks = read_list(path);
  if (!tasks) return {};
  return std::move(*tasks);
}

std::expected<std::uint64_t, CoreError> append(const fs::path& path, std::string_view line) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return std::unexpected(failure::no_home_dir());
  if (auto made = util::fs::create_folders(parent); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  // O_NONBLOCK so that no special file can hold the open; a regular file ignores it.
  auto fd = util::open_fd(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK, 0666);
  if (!fd) return std::unexpected(util::to_core_error(fd.error()));
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return std::unexpected(util::to_core_error(util::IoError::last_os_error()));
  MQ_TRY(usable_list(path, info));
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
