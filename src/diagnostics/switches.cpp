// The diagnostics switches, read once from the environment.
#include "diagnostics/switches.h"

#include <cstdlib>
#include <string_view>

namespace mq::diagnostics {

bool log_on_for(const char* value) {
  if (value == nullptr) return true;
  const std::string_view text(value);
  // The length test makes the three index reads below valid and leaves the log on for values such
  // as "", "0" or "off ".
  if (text.size() != 3) return true;
  // Folds only A to Z, so the result does not depend on the locale: 'O' is 79, plus 32 gives 111,
  // 'o'.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return !(lower(text[0]) == 'o' && lower(text[1]) == 'f' && lower(text[2]) == 'f');
}

bool enabled() {
  static const bool on = log_on_for(std::getenv("MORVAQUENTIS_LOG"));
  return on;
}

bool trace() {
  static const bool on = std::getenv("MORVAQUENTIS_TRACE") != nullptr;
  return on;
}

}  // namespace mq::diagnostics
