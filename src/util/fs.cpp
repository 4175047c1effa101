// Reading whole files, atomic replace through a hidden temporary, and line appends.
#include "util/fs.h"

#include "util/fd.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace mq::util::fs {
namespace {

std::atomic<std::uint64_t> temp_counter{0};

// Removes the temporary unless released; covers every early return of replace_file.
class TempGuard {
 public:
  explicit TempGuard(std::filesystem::path path) : m_path(std::move(path)) {}
  ~TempGuard() {
    if (m_armed) {
      ::unlink(m_path.c_str());
    }
  }
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  void release() { m_armed = false; }

 private:
  std::filesystem::path m_path;
  bool m_armed = true;
};

// The pid in a temporary's name made by temp_name(stem, suffix): "." + stem + "." + pid + "." +
// counter + suffix. Anything else gives none.
std::optional<pid_t> temp_owner(std::string_view name, std::string_view stem,
                                std::string_view suffix) {
  if (!name.starts_with('.') || !name.ends_with(suffix)) return std::nullopt;
  name.remove_prefix(1);
  if (!name.starts_with(stem) || name.size() <= stem.size() + suffix.size()) return std::nullopt;
  name = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
  if (!name.starts_with('.')) return std::nullopt;
  name.remove_prefix(1);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view pid_text = name.substr(0, dot);
  const std::string_view counter = name.substr(dot + 1);
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(pid_text) || !digits(counter)) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  if (error != std::errc{} || end != pid_text.data() + pid_text.size() || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

bool still_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// A process killed between a replace's temporary and its rename leaves a full-size temporary that
// nobody else removes. The first replace of a target in this process removes the ones of that
// target whose writer no longer runs; later replaces skip the scan (this process cleans up its own).
void remove_orphaned_temporaries(const std::filesystem::path& folder, std::string_view stem,
                                 std::string_view suffix) {
  static std::mutex mutex;
  static std::set<std::string> swept;
  std::string key = folder.string();
  key.append(1, '\0').append(stem).append(1, '\0').append(suffix);
  {
    const std::lock_guard lock(mutex);
    if (!swept.insert(std::move(key)).second) return;
  }
  const pid_t own = ::getpid();
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    const auto owner = temp_owner(name, stem, suffix);
    if (!owner || *owner == own || still_runs(*owner)) continue;
    std::error_code type_error;
    if (it->symlink_status(type_error).type() != std::filesystem::file_type::regular) continue;
    ::unlink(it->path().c_str());
  }
}

std::optional<mode_t> existing_mode(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return info.st_mode & 07777;
}

}  // namespace

std::expected<std::string, IoError> read_file(const std::filesystem::path& path) {
  auto fd = open_fd(path.c_str(), O_RDONLY);
  if (!fd) {
    return std::unexpected(fd.error());
  }
  return read_all(fd->get());
}

std::expected<std::string, IoError> read_all(int fd) {
  std::string content;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) {
      return content;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(IoError::last_os_error());
    }
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

std::string temp_name(std::string_view stem, std::string_view suffix) {
  const std::uint64_t number = temp_counter.fetch_add(1, std::memory_order_relaxed);
  std::string name = ".";
  name.append(stem);
  name += "." + std::to_string(::getpid()) + "." + std::to_string(number);
  name.append(suffix);
  return name;
}

std::expected<void, IoError> replace_file(const std::filesystem::path& target,
                                          std::string_view bytes, const ReplaceOptions& options) {
  const std::string stem = options.temp_stem ? *options.temp_stem : target.filename().string();
  remove_orphaned_temporaries(target.parent_path().empty() ? "." : target.parent_path(), stem,
                              options.temp_suffix);
  const std::filesystem::path temp = target.parent_path() / temp_name(stem, options.temp_suffix);

  std::optional<mode_t> mode = options.mode;
  if (!mode && options.keep_target_mode) {
    mode = existing_mode(target);
  }
  // O_EXCL: the name is unique to this call, so an existing file there is not ours to clobber.
  auto fd = open_fd(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!fd) {
    return std::unexpected(fd.error());
  }
  TempGuard guard(temp);
  // fchmod, unlike the open mode, is not narrowed by the umask, so kept bits stay exact.
  if (mode && ::fchmod(fd->get(), *mode) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  if (auto written = write_all(fd->get(), bytes.data(), bytes.size()); !written) {
    return std::unexpected(written.error());
  }
  if (options.flush && ::fsync(fd->get()) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  // close can report a delayed write error (NFS, quotas): it must not be ignored here.
  if (::close(fd->release()) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  guard.release();
  return {};
}

std::expected<void, IoError> write_file(const std::filesystem::path& path,
                                        std::string_view bytes) {
  auto fd = open_fd(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd) {
    return std::unexpected(fd.error());
  }
  return write_all(fd->get(), bytes.data(), bytes.size());
}

bool ends_mid_line(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size == 0) {
    return false;
  }
  char last = '\n';
  return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

std::expected<void, IoError> append_line(const std::filesystem::path& path,
                                         std::string_view line) {
  // Readable too, so that the last byte can be looked at.
  auto fd = open_fd(path.c_str(), O_RDWR | O_CREAT | O_APPEND, 0666);
  if (!fd) {
    return std::unexpected(fd.error());
  }
  // Another appender's write may be under way and its line seen half-copied; appenders that all
  // take this lock look at the end only between whole writes. Advisory: without flock the single
  // O_APPEND write still keeps lines whole.
  while (::flock(fd->get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string whole;
  whole.reserve(line.size() + 2);
  if (ends_mid_line(fd->get())) {
    whole.push_back('\n');
  }
  whole.append(line);
  whole.push_back('\n');
  return write_all(fd->get(), whole.data(), whole.size());
}

std::expected<void, IoError> create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(IoError::from_os(error.value()));
  }
  return {};
}

}  // namespace mq::util::fs
