// The error value of file and system calls: an operating-system error number or a plain text.
#pragma once

#include <string>

namespace mq {
class CoreError;
}  // namespace mq

namespace mq::util {

// An I/O failure. `os_error` is the errno of a failed system call, or 0 for a failure that the
// operating system did not report (then `text` says what went wrong). Both are set when the text
// says more than the number (where it happened): the text is shown, the number tells the cause.
struct IoError {
  int os_error = 0;
  std::string text;

  // From the current errno (call right after the failed system call).
  [[nodiscard]] static IoError last_os_error();
  [[nodiscard]] static IoError from_os(int error_number);
  [[nodiscard]] static IoError other(std::string text);

  // The description shown to people: `text` when there is one; otherwise the system's text for
  // the number followed by " (os error N)", for example "No such file or directory (os error 2)".
  [[nodiscard]] std::string description() const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

// The `ioError` CoreError of this failure (include "util/core_error.h" to use the result).
[[nodiscard]] CoreError to_core_error(const IoError& error);

}  // namespace mq::util
