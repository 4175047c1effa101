// Where start-up and background threads report: count lines on standard output, warnings.
#pragma once

#include <string_view>

namespace mq::lib {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // One line on standard output (start-up counts).
  virtual void print(std::string_view line) = 0;
  // One warning: standard error and the diagnostics log. Never blocks, never fails.
  virtual void warn(std::string_view line) = 0;
};

// The process's reporter. Any thread.
[[nodiscard]] Reporter& standard_reporter();

}  // namespace mq::lib
