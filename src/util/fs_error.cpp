// Texts of I/O failures.
#include "util/fs_error.h"

#include "util/core_error.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace mq::util {

IoError IoError::last_os_error() { return from_os(errno); }

IoError IoError::from_os(int error_number) { return IoError{.os_error = error_number, .text = {}}; }

IoError IoError::other(std::string text) { return IoError{.os_error = 0, .text = std::move(text)}; }

std::string IoError::description() const {
  if (os_error == 0 || !text.empty()) {
    return text;
  }
  char buffer[256];
  // GNU strerror_r: returns a pointer that may or may not be `buffer`; it is thread-safe, unlike
  // strerror.
  const char* message = ::strerror_r(os_error, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(os_error) + ")";
}

CoreError to_core_error(const IoError& error) {
  if (error.os_error != 0 && error.text.empty()) return CoreError::from_io(error.os_error);
  return CoreError::from_io(error.text);
}

}  // namespace mq::util
