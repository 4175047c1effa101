// Telling the user's input from the replies a terminal emulator sends by itself.
#include "pty/session.h"

namespace mq::pty::session {
namespace {

constexpr char escape = '\x1b';

bool control_string_opener(char c) { return c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_'; }

// The end of the control sequence or string starting at bytes[at] (an ESC), or npos when the bytes
// there are not one complete sequence of those two forms.
std::size_t sequence_end(std::string_view bytes, std::size_t at) {
  if (at + 1 >= bytes.size()) return std::string_view::npos;
  const char kind = bytes[at + 1];
  if (kind == '[') {
    std::size_t i = at + 2;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
    if (i < bytes.size() && bytes[i] >= 0x40 && bytes[i] <= 0x7E) return i + 1;
    return std::string_view::npos;
  }
  if (control_string_opener(kind)) {
    for (std::size_t i = at + 2; i < bytes.size(); ++i) {
      if (bytes[i] == '\a') return i + 1;
      if (bytes[i] == escape && i + 1 < bytes.size() && bytes[i + 1] == '\\') return i + 2;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool is_real_input(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] != escape) return true;
    const std::size_t end = sequence_end(bytes, at);
    if (end == std::string_view::npos) return true;
    at = end;
  }
  return false;
}

}  // namespace mq::pty::session
