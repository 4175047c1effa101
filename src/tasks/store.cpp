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
#include <system_error>
#include <vector>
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
// comes, and a device (a link to /dev/zero, say) never ends.
std::expected<void, CoreError> regular_list(const fs::path& path, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(CoreError::from_io(fmt::format(
        "{} is {}, not a regular file, so it is not used as a task list", path.string(), kind_of(info.st_mode))));
  }
  return {};
}

// One too long to read is not written either, since no answer could be read back from it.
std::expected<void, CoreError> within_limit(const fs::path& path, std::uint64_t length) {
  if (length > max_list_bytes) {
    return std::unexpected(CoreError::from_io(fmt::format(
        "{} holds {} bytes, more than the {} a task list may hold", path.string(), length, max_list_bytes)));
  }
  return {};
}

// Checked before a write: the list stays readable, and nothing of a write that would not is made.
std::expected<void, CoreError> room_in(const fs::path& path, std::uint64_t length, std::uint64_t adding) {
  MQ_TRY(within_limit(path, length));
  if (adding > max_list_bytes - length) {
    return std::unexpected(CoreError::from_io(fmt::format(
        "{} holds {} bytes, and {} more would take it past the {} a task list may hold, so nothing was written",
        path.string(), length, adding, max_list_bytes)));
  }
  return {};
}

// Why an existing path could not be opened as a task list.
CoreError unopenable(const fs::path& path, int error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return regular_list(path, info).error();
  return CoreError::from_io(fmt::format("{} cannot be opened as a task list: {}", path.string(),
                                        util::IoError::from_os(error).description()));
}

// ENOENT from open is a missing list only when nothing is at the path: a link whose target is
// missing is refused, or a write would create a file wherever it points.
std::expected<void, CoreError> nothing_at(const fs::path& path) {
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(path, error))) return {};
  const fs::path target = fs::read_symlink(path, error);
  return std::unexpected(CoreError::from_io(fmt::format(
      "{} is a link to {}, which does not exist, so it is not used as a task list", path.string(), target.string())));
}

// The list opened with `flags`, or no descriptor (not valid) when it does not exist; every other
// failure is refused with its reason. With `create`, a missing list is created (and never through
// a link).
std::expected<util::UniqueFd, CoreError> open_list(const fs::path& path, int flags, bool create) {
  // O_NONBLOCK so that no special file can hold the open (a named pipe would wait for a writer
  // before the check that refuses it); a regular file ignores it.
  flags |= O_NONBLOCK;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto fd = util::open_fd(path.c_str(), flags);
    if (fd) return std::move(*fd);
    if (fd.error().os_error != ENOENT) return std::unexpected(unopenable(path, fd.error().os_error));
    MQ_TRY(nothing_at(path));
    if (!create) return util::UniqueFd();
    auto made = util::open_fd(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (made) return std::move(*made);
    // Another writer created it meanwhile: open that one.
    if (made.error().os_error != EEXIST) return std::unexpected(unopenable(path, made.error().os_error));
  }
  return std::unexpected(unopenable(path, EEXIST));
}

// How many bytes of the file to fold: its length under a shared lock, so that an append in
// progress (which holds the exclusive one) is seen whole or not at all. Lines before that length
// never change, so the lock is not kept while they are read and folded.
// Failure: the errno of fstat.
std::expected<std::uint64_t, int> settled_length(int fd) {
  lock(fd, LOCK_SH);
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  const int error = errno;
  lock(fd, LOCK_UN);
  if (!known) return std::unexpected(error);
  return static_cast<std::uint64_t>(info.st_size);
}

// The tasks of a file's first bytes, and the line ends among those bytes.
struct FoldedFile {
  std::vector<ThreadTask> tasks;
  std::uint64_t line_ends = 0;
};

// Folds the first `length` bytes of the file as they are read, a piece at a time: the list never
// needs a copy of the whole file. Failure: the errno of read.
std::expected<FoldedFile, int> fold_file(int fd, std::uint64_t length) {
  std::uint64_t left = length;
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
    if (got < 0) return std::unexpected(errno);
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
  const std::uint64_t line_ends = lines.lines();
  return FoldedFile{.tasks = std::move(lines).finish(std::string_view(buffer.get(), filled)), .line_ends = line_ends};
}

// A register's tasks lose project, identifiers and development.
std::vector<ThreadTask> as_listed(const fs::path& path, std::vector<ThreadTask> tasks) {
  if (path.filename() != "app.jsonl") {
    for (ThreadTask& task : tasks) {
      task.project.reset();
      task.identifiers.reset();
      task.development.reset();
    }
  }
  return tasks;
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
  MQ_ASSIGN_OR_RETURN(auto fd, open_list(path, O_RDONLY, false));
  if (!fd.valid()) return std::vector<ThreadTask>{};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(unopenable(path, errno));
  MQ_TRY(regular_list(path, info));
  const auto length = settled_length(fd.get());
  if (!length) return std::unexpected(unopenable(path, length.error()));
  // The length checked is the one read: a list that grew while this reader waited for the lock
  // is refused like one that was already too long.
  MQ_TRY(within_limit(path, *length));
  auto folded = fold_file(fd.get(), *length);
  if (!folded) {
    return std::unexpected(CoreError::from_io(fmt::format(
        "{} could not be read as a task list: {}", path.string(), util::IoError::from_os(folded.error()).description())));
  }
  return as_listed(path, std::move(folded->tasks));
}

std::expected<void, CoreError> room_for(const fs::path& path, std::uint64_t bytes) {
  MQ_ASSIGN_OR_RETURN(auto fd, open_list(path, O_RDONLY, false));
  std::uint64_t length = 0;
  if (fd.valid()) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(unopenable(path, errno));
    MQ_TRY(regular_list(path, info));
    const auto settled = settled_length(fd.get());
    if (!settled) return std::unexpected(unopenable(path, settled.error()));
    length = *settled;
  }
  return room_in(path, length, bytes);
}

std::vector<ThreadTask> load_at(const fs::path& path) {
  auto tasks = read_list(path);
  if (!tasks) return {};
  return std::move(*tasks);
}

namespace {

// The list opened for appending (created when missing) and held under the exclusive lock until
// the descriptor closes, with its length taken under the lock: no writer that takes it can add to
// the list between the checks and the write.
struct HeldList {
  util::UniqueFd fd;
  std::uint64_t length = 0;
};

std::expected<HeldList, CoreError> hold_for_append(const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return std::unexpected(failure::no_home_dir());
  if (auto made = util::fs::create_folders(parent); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  // Created when missing, so always a descriptor here.
  MQ_ASSIGN_OR_RETURN(auto fd, open_list(path, O_RDWR | O_APPEND, true));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(util::to_core_error(util::IoError::last_os_error()));
  MQ_TRY(regular_list(path, info));
  lock(fd.get(), LOCK_EX);
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(util::to_core_error(util::IoError::last_os_error()));
  return HeldList{.fd = std::move(fd), .length = static_cast<std::uint64_t>(info.st_size)};
}

// The "\n" bytes among the first `length` bytes, read a piece at a time at their offsets, so the
// descriptor's own position does not matter.
std::expected<std::uint64_t, CoreError> line_ends_in(int fd, std::uint64_t length) {
  std::uint64_t offset = 0;
  std::uint64_t lines = 0;
  std::vector<char> buffer(std::size_t{64} * 1024);
  while (offset < length) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - offset));
    const ssize_t got = ::pread(fd, buffer.data(), wanted, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(util::to_core_error(util::IoError::last_os_error()));
    if (got == 0) break;
    lines += static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
    offset += static_cast<std::uint64_t>(got);
  }
  return lines;
}

}  // namespace

std::expected<std::uint64_t, CoreError> append(const fs::path& path, std::string_view line) {
  MQ_ASSIGN_OR_RETURN(const HeldList held, hold_for_append(path));
  std::string buffer;
  buffer.reserve(line.size() + 2);
  if (util::fs::ends_mid_line(held.fd.get())) buffer += '\n';
  buffer += line;
  buffer += '\n';
  MQ_TRY(room_in(path, held.length, buffer.size()));
  if (auto wrote = util::write_all(held.fd.get(), buffer.data(), buffer.size()); !wrote) {
    return std::unexpected(util::to_core_error(wrote.error()));
  }
  const off_t position = ::lseek(held.fd.get(), 0, SEEK_CUR);
  if (position < 0) return std::unexpected(util::to_core_error(util::IoError::last_os_error()));
  return static_cast<std::uint64_t>(position);
}

std::expected<LinesAppended, CoreError> append_lines(const fs::path& path, const ComposeLines& compose) {
  MQ_ASSIGN_OR_RETURN(const HeldList held, hold_for_append(path));
  MQ_TRY(within_limit(path, held.length));
  // Read through the held descriptor: a reader of its own would wait for the shared lock that
  // this hold excludes.
  auto folded = fold_file(held.fd.get(), held.length);
  if (!folded) return std::unexpected(unopenable(path, folded.error()));
  const std::vector<ThreadTask> listed = as_listed(path, std::move(folded->tasks));
  const bool mid_line = util::fs::ends_mid_line(held.fd.get());
  // Counted by the fold, so a long list is read once under the lock, not twice.
  const std::uint64_t before = folded->line_ends;
  // A line left without its end counts as a line: the first write ends it.
  std::vector<std::string> lines = compose(listed, before + (mid_line ? 1 : 0) + 1);
  LinesAppended appended;
  if (lines.empty()) return appended;
  std::uint64_t bytes = mid_line ? 1 : 0;
  for (const std::string& line : lines) bytes += line.size() + 1;
  MQ_TRY(room_in(path, held.length, bytes));
  if (mid_line) lines.front() = '\n' + lines.front();
  for (std::string& line : lines) line += '\n';
  // One write a line, so that a failure part-way can say how many lines are whole.
  for (const std::string& line : lines) {
    if (auto wrote = util::write_all(held.fd.get(), line.data(), line.size()); !wrote) {
      appended.failed = util::to_core_error(wrote.error());
      break;
    }
    ++appended.whole;
  }
  return appended;
}

std::expected<std::uint64_t, CoreError> line_number_at(const fs::path& path,
                                                       std::uint64_t position) {
  auto fd = util::open_fd(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (!fd) return std::unexpected(util::to_core_error(fd.error()));
  // Only the bytes up to the position are read, a piece at a time, however long the file is.
  return line_ends_in(fd->get(), position);
}

std::string now_iso8601() { return util::time::now_iso8601(); }

}  // namespace mq::tasks
