// UTF-8 validation, encoding and decoding for the JSON reader and writers.
#include "util/json_utf8.h"

namespace mq::util::json {

// Converts between UTF-8 bytes and code points and checks text for validity. Decoding takes the
// sequence length and the bounds of the second byte from the lead byte, then folds in six bits per
// following byte; validation repeats it until the end or the first failure. The caller must pass
// `i` below text.size(), because the lead byte is read without a check.
std::optional<std::uint32_t> next_code_point(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  std::uint32_t cp = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
    // Smaller second bytes would encode values below U+0800, which have shorter forms.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    // F4 8F BF BF is U+10FFFF, the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    return std::nullopt;
  }
  std::size_t k = i + 1;
  for (std::size_t n = 1; n < length; ++n, ++k) {
    if (k >= text.size()) {
      i = k;
      return std::nullopt;
    }
    unsigned char c = byte(k);
    unsigned char lo = n == 1 ? low : 0x80;
    unsigned char hi = n == 1 ? high : 0xBF;
    if (c < lo || c > hi) {
      // `i` stays on the offending byte, which may start the next character: after E2 41 it points
      // at 41.
      i = k;
      return std::nullopt;
    }
    // C3 A9 gives 3 << 6 | 0x29, which is E9.
    cp = (cp << 6) | (c & 0x3Fu);
  }
  i = k;
  return cp;
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    if (!next_code_point(text, i)) return false;
  }
  return true;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace mq::util::json
