// Rendering helpers shared by the generated CoreError messages: numbers, joined lists, bracket form.
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/core_error_table.h"

namespace mq::core_error_detail {

namespace {

// Appends numbers and lists of texts to a message that the caller is building; what `out` already
// holds stays. append_joined copies texts byte for byte, while append_bracketed sends each one
// through append_quoted. That reads one code point at a time with next_code_point, escapes what
// is_printable rejects and writes the rest back with append_utf8, so quoted text comes out as
// valid UTF-8 even when the input is not.
template <typename Number>
void append_number(std::string& out, Number value) {
  // The longest value, a 64-bit number of 20 digits, fits. to_chars writes no terminating null, so
  // the end comes from result.ptr.
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

constexpr char32_t replacement_character = 0xFFFD;

// Decodes one UTF-8 sequence at `text[at]`, advancing `at`. A malformed byte reads as U+FFFD, the
// way a lossy conversion of an OS path into text would have shown it.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  // `at` must be inside the text; the loop in append_quoted checks that before each call.
  const auto lead = static_cast<unsigned char>(text[at]);
  // Moves past the lead byte alone. Each malformed return below leaves `at` there, so reading
  // resumes at the very next byte: a lead 0xC3 followed by "A" gives U+FFFD and then "A".
  ++at;
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return replacement_character;
  }
  std::size_t end = at;
  for (int i = 0; i < length; ++i, ++end) {
    if (end >= text.size()) return replacement_character;
    const auto next = static_cast<unsigned char>(text[end]);
    if ((next & 0xC0) != 0x80) return replacement_character;
    // Each continuation byte adds six bits: 0xC3 0xA9 starts with 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    code = (code << 6) | (next & 0x3F);
  }
  // Refuses a value written in more bytes than it needs, such as 0xC0 0x80 for 0, as well as
  // surrogates and values beyond the Unicode range.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return replacement_character;
  }
  at = end;
  return code;
}

// The inverse of next_code_point: 0xE9 becomes 0xC3 0xA9. It doesn't check the code, so surrogates
// must not get here.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Control characters, separators other than the plain space, invisible format characters,
// private-use characters and non-characters: what a reader could not see or tell apart.
bool is_printable(char32_t code) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range hidden[] = {
      {0x00, 0x1F},     {0x7F, 0xA0},     {0xAD, 0xAD},     {0x600, 0x605},   {0x61C, 0x61C},
      {0x6DD, 0x6DD},   {0x70F, 0x70F},   {0x1680, 0x1680}, {0x180E, 0x180E}, {0x2000, 0x200F},
      {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000}, {0xE000, 0xF8FF},
      {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF},
  };
  for (const Range& range : hidden) {
    if (code >= range.first && code <= range.last) return false;
  }
  return true;
}

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex_digits[] = "0123456789abcdef";
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    const char32_t code = next_code_point(text, at);
    // In these cases `continue` moves on to the next code point, past the general handling after
    // the switch.
    switch (code) {
      case U'"':
        out += "\\\"";
        continue;
      case U'\\':
        out += "\\\\";
        continue;
      case U'\0':
        out += "\\0";
        continue;
      case U'\t':
        out += "\\t";
        continue;
      case U'\r':
        out += "\\r";
        continue;
      case U'\n':
        out += "\\n";
        continue;
      default:
        break;
    }
    if (is_printable(code)) {
      append_utf8(out, code);
      continue;
    }
    std::string digits;
    for (char32_t rest = code; rest != 0 || digits.empty(); rest >>= 4) {
      digits.insert(digits.begin(), hex_digits[rest & 0xF]);
    }
    out += "\\u{" + digits + "}";
  }
  out += '"';
}

}  // namespace

void append_decimal(std::string& out, std::uint64_t value) { append_number(out, value); }

void append_decimal(std::string& out, std::int32_t value) { append_number(out, value); }

void append_joined(std::string& out, const std::vector<std::string>& texts,
                   std::string_view separator) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
}

// Quoting keeps the items apart even when one contains a comma: a, b as a single text gives ["a,
// b"], as two texts ["a", "b"]. An empty list gives [].
void append_bracketed(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    append_quoted(out, texts[i]);
  }
  out += ']';
}

}  // namespace mq::core_error_detail
