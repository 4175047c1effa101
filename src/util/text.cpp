// Unicode white space and trimming of UTF-8 text.
#include "util/text.h"

#include "util/utf8.h"

#include <fmt/format.h>

namespace mq::util::text {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

bool is_white_space(char32_t scalar) {
  switch (scalar) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return (scalar >= 0x09 && scalar <= 0x0D) || (scalar >= 0x2000 && scalar <= 0x200A);
  }
}

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    const utf8::Step step = utf8::decode_step(text);
    if (!step.valid || !is_white_space(step.scalar)) {
      break;
    }
    text.remove_prefix(step.length);
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    // The last character starts at the last byte that is not a continuation byte (at most three
    // back); if the bytes from there do not decode as one whole character, stop.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) {
      --start;
    }
    const std::string_view last = text.substr(start);
    const utf8::Step step = utf8::decode_step(last);
    if (!step.valid || step.length != last.size() || !is_white_space(step.scalar)) {
      break;
    }
    text.remove_suffix(last.size());
  }
  return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

bool is_blank(std::string_view text) { return trim_start(text).empty(); }

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

namespace {

// The line and paragraph separators end a line for some viewers, the bidirectional embeddings,
// overrides, isolates and marks reorder what is around them, and the zero-width space and the
// byte order mark are not seen at all: a name holding one could make a log line read as something
// else, or two different names read alike.
bool breaks_turns_or_hides(char32_t scalar) {
  switch (scalar) {
    case 0x061C:  // Arabic letter mark
    case 0x200B:  // zero-width space
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
    case 0xFEFF:  // byte order mark, zero-width no-break space
      return true;
    default:
      return (scalar >= 0x2028 && scalar <= 0x202E) || (scalar >= 0x2066 && scalar <= 0x2069);
  }
}

}  // namespace

std::string escaped_for_log(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8::Step step = utf8::decode_step(text);
    if (!step.valid) {
      for (std::size_t i = 0; i < step.length; ++i) {
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      }
    } else if (step.scalar == '\\') {
      out += "\\\\";
    } else if (step.scalar == '\n') {
      out += "\\n";
    } else if (step.scalar == '\r') {
      out += "\\r";
    } else if (step.scalar == '\t') {
      out += "\\t";
    } else if (step.scalar < 0x20 || (step.scalar >= 0x7F && step.scalar <= 0x9F) || breaks_turns_or_hides(step.scalar)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(step.scalar));
    } else {
      out.append(text.substr(0, step.length));
    }
    text.remove_prefix(step.length);
  }
  return out;
}

}  // namespace mq::util::text
