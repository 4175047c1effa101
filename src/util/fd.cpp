// Owned file descriptors and close-on-exec pipes.
#include "util/fd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mq::util {

void UniqueFd::reset(int fd) {
  if (m_fd >= 0) {
    // Linux releases the descriptor even when close fails with EINTR, so never retry it.
    ::close(m_fd);
  }
  m_fd = fd;
}

std::expected<Pipe, IoError> make_pipe() {
  int ends[2];
  // pipe2 sets the flag as it creates the ends, so a fork and exec in another thread cannot
  // inherit them in between.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return Pipe{.read = UniqueFd(ends[0]), .write = UniqueFd(ends[1])};
}

std::expected<UniqueFd, IoError> open_fd(const char* path, int flags, int mode) {
  for (;;) {
    const int fd = ::open(path, flags | O_CLOEXEC, mode);
    if (fd >= 0) {
      return UniqueFd(fd);
    }
    if (errno != EINTR) {
      return std::unexpected(IoError::last_os_error());
    }
  }
}

// F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
std::expected<void, IoError> set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    return std::unexpected(IoError::last_os_error());
  }
  return {};
}

// Each pass advances past what was accepted: if 4 of 10 bytes go out, the next write offers the
// remaining 6. On failure, earlier bytes may already be written, and size 0 succeeds without a
// write.
std::expected<void, IoError> write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(IoError::last_os_error());
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

}  // namespace mq::util
