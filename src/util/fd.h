// Owned file descriptors and close-on-exec pipes.
#pragma once

#include "util/fs_error.h"

#include <expected>
#include <utility>

namespace mq::util {

// Owns one file descriptor and closes it when destroyed. Move-only. -1 means "none".
// Not synchronised: one thread uses a given UniqueFd at a time.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return m_fd; }
  [[nodiscard]] bool valid() const { return m_fd >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives up ownership without closing.
  [[nodiscard]] int release() { return std::exchange(m_fd, -1); }
  // Closes the held descriptor (errors of close are ignored: the descriptor is gone either way)
  // and takes `fd`.
  void reset(int fd = -1);

 private:
  int m_fd = -1;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A pipe whose two ends are close-on-exec. Failure: the errno of pipe2.
[[nodiscard]] std::expected<Pipe, IoError> make_pipe();

// Opens `path` with `flags` | O_CLOEXEC, retrying on EINTR. Failure: the errno of open.
[[nodiscard]] std::expected<UniqueFd, IoError> open_fd(const char* path, int flags, int mode = 0);

// Sets O_NONBLOCK on `fd`. Failure: the errno of fcntl.
[[nodiscard]] std::expected<void, IoError> set_nonblocking(int fd);

// Writes all of `size` bytes, retrying on EINTR and short writes. Failure: the errno of write.
[[nodiscard]] std::expected<void, IoError> write_all(int fd, const char* data, std::size_t size);

}  // namespace mq::util
