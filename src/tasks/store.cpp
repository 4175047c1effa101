// Task-list paths, whole-file reads and the append primitive.
#include "tasks/store.h"

#include "paths/paths.h"
#include "tasks/failure.h"
#include "tasks/fold.h"
#include "tasks/text.h"
#include "util/file_id.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>

namespace mq::tasks {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

// Closes on scope exit; every exit path of append and the reads goes through one.
class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  [[nodiscard]] int get() const { return m_fd; }
  [[nodiscard]] bool valid() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// Reads the whole file; none when it cannot be opened or read.
std::optional<std::string> read_whole(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string data;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && info.st_size > 0) {
    data.reserve(static_cast<std::size_t>(info.st_size));
  }
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return data;
    data.append(chunk, static_cast<std::size_t>(got));
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// True when the file has bytes and the last one is not "\n".
bool ends_mid_line(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size == 0) return false;
  char last = '\n';
  return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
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
  return text::lossy_utf8(path.stem().string());
}

std::vector<ThreadTask> load_at(const fs::path& path) {
  const auto data = read_whole(path);
  if (!data || !text::is_valid_utf8(*data)) return {};
  std::vector<ThreadTask> tasks = fold(*data);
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
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return std::unexpected(failure::io(error));

  Fd fd(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.valid()) return std::unexpected(failure::io(last_error()));
  // Advisory, and only between writers that take it; a file system without flock still gets
  // the single O_APPEND write, which keeps lines whole.
  while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
  }

  std::string buffer;
  buffer.reserve(line.size() + 2);
  if (ends_mid_line(fd.get())) buffer += '\n';
  buffer += line;
  buffer += '\n';
  if (!write_all(fd.get(), buffer)) return std::unexpected(failure::io(last_error()));
  const off_t position = ::lseek(fd.get(), 0, SEEK_CUR);
  if (position < 0) return std::unexpected(failure::io(last_error()));
  return static_cast<std::uint64_t>(position);
}

std::expected<std::uint64_t, CoreError> line_number_at(const fs::path& path,
                                                       std::uint64_t position) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(failure::io(last_error()));
  std::uint64_t count = 0;
  std::uint64_t left = position;
  char chunk[65536];
  while (left > 0) {
    const ssize_t got = ::read(fd.get(), chunk, std::min<std::uint64_t>(left, sizeof chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(failure::io(last_error()));
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) count += chunk[i] == '\n' ? 1 : 0;
    left -= static_cast<std::uint64_t>(got);
  }
  return count;
}

std::string iso8601_of(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::int64_t days = seconds / 86400;
  const std::int64_t of_day = seconds % 86400;
  // Civil from days (proleptic Gregorian), days counted from 1970-01-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, of_day / 3600,
                     of_day % 3600 / 60, of_day % 60);
}

std::string now_iso8601() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return iso8601_of(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace mq::tasks
