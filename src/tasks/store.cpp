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
#include <fmt/format.h>

namespace mq::tasks {
namespace {

namespace fs = std::filesystem;

// True when the file has bytes and the last one is not "\n".
bool ends_mid_line(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size == 0) return false;
  char last = '\n';
  return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

// Whole-file UTF-8 check with a fast path for the ASCII that task lists mostly hold: eight bytes
// at a time until one has its high bit set, then the full check up to the next line feed, which
// can never fall inside a multi-byte sequence.
bool is_valid_text(std::string_view data) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  std::size_t i = 0;
  while (i < data.size()) {
    std::uint64_t word = 0;
    if (i + sizeof word <= data.size()) {
      std::memcpy(&word, data.data() + i, sizeof word);
      if ((word & high_bits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const std::size_t end = std::min(data.find('\n', i), data.size());
    if (!util::utf8::is_valid(data.substr(i, end - i))) return false;
    i = end + 1;
  }
  return true;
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
  const auto data = util::fs::read_file(path);
  if (!data || !is_valid_text(*data)) return {};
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
  if (auto made = util::fs::create_folders(parent); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  auto fd = util::open_fd(path.c_str(), O_RDWR | O_APPEND | O_CREAT, 0666);
  if (!fd) return std::unexpected(util::to_core_error(fd.error()));
  // Advisory, and only between writers that take it; a file system without flock still gets
  // the single O_APPEND write, which keeps lines whole.
  while (::flock(fd->get(), LOCK_EX) != 0 && errno == EINTR) {
  }

  std::string buffer;
  buffer.reserve(line.size() + 2);
  if (ends_mid_line(fd->get())) buffer += '\n';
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
