// Reading whole files, atomic replace through a hidden temporary, and line appends.
#include "util/fs.h"

#include "util/fd.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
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
  std::string content;
  struct stat info {};
  if (::fstat(fd->get(), &info) == 0 && S_ISREG(info.st_mode)) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd->get(), buffer, sizeof buffer);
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

std::expected<void, IoError> append_line(const std::filesystem::path& path,
                                         std::string_view line) {
  auto fd = open_fd(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (!fd) {
    return std::unexpected(fd.error());
  }
  std::string whole;
  whole.reserve(line.size() + 1);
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
