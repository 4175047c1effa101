// Unicode White_Space trimming and scalar counting over UTF-8.
#include "tasks/text.h"

namespace mq::tasks::text {
namespace {

// Length of the White_Space character at the start of `text`, or 0.
std::size_t space_at_start(std::string_view text) {
  // The cast matters where char is signed: byte 0xC2 would read as -62 and match none of the
  // constants below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.empty()) return 0;
  const unsigned char first = byte(0);
  if (first == ' ' || (first >= 0x09 && first <= 0x0D)) return 1;
  // The conditional binds more loosely than ||, so either second byte, 0x85 (U+0085) or 0xA0
  // (U+00A0), gives 2.
  if (first == 0xC2 && text.size() >= 2) return byte(1) == 0x85 || byte(1) == 0xA0 ? 2 : 0;
  if (text.size() < 3) return 0;
  const unsigned char second = byte(1);
  const unsigned char third = byte(2);
  if (first == 0xE1) return second == 0x9A && third == 0x80 ? 3 : 0;  // U+1680
  if (first == 0xE2 && second == 0x80) {
    // U+2000..U+200A, U+2028, U+2029, U+202F
    const bool space = (third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 ||
                       third == 0xAF;
    return space ? 3 : 0;
  }
  if (first == 0xE2 && second == 0x81) return third == 0x9F ? 3 : 0;  // U+205F
  if (first == 0xE3) return second == 0x80 && third == 0x80 ? 3 : 0;  // U+3000
  return 0;
}

// Length of the White_Space character that ends `text`, or 0.
std::size_t space_at_end(std::string_view text) {
  // Only a tail that is one space as a whole counts. For "a" followed by E3 80 80, the one- and
  // two-byte tails give 0 and the three-byte tail gives 3. For " x" the two-byte tail starts with
  // a space of length 1, not 2, so nothing is cut.
  for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    if (text.size() < length) break;
    const std::string_view tail = text.substr(text.size() - length);
    if (space_at_start(tail) == length) return length;
  }
  return 0;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim(std::string_view text) {
  while (const std::size_t length = space_at_start(text)) text.remove_prefix(length);
  while (const std::size_t length = space_at_end(text)) text.remove_suffix(length);
  // This is a view into the caller's bytes and must not outlive them.
  return text;
}

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  // In valid UTF-8 each scalar has exactly one byte that is not a continuation, so C3 A9 counts
  // once.
  for (char c : text) count += is_continuation(c) ? 0 : 1;
  return count;
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // The cut falls on the lead byte after the last wanted scalar, so no sequence is split. For
    // "aéb" and count 2 it falls at byte 3, keeping "aé". Count 0 gives an empty view, and a text
    // with fewer scalars comes back whole.
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace mq::tasks::text

namespace mq::tasks::text {
namespace {

// Length of the well-formed sequence at `i`, or 0 with `bad` set to the length of the maximal
// ill-formed prefix there (at least 1).
std::size_t sequence_at(std::string_view bytes, std::size_t i, std::size_t& bad) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  // Never 0, so that lossy_utf8 moves forward on any failure.
  bad = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only start overlong forms, 80 to BF cannot lead, and F5 upwards would pass
  // U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 is overlong; after ED one above 9F is a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After F0 a second byte below 90 is overlong; after F4 one above 8F passes U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= bytes.size()) return 0;
    const unsigned char c = at(i + k);
    const bool fits = k == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
    if (!fits) return 0;
    // For E2 82 41 this leaves 2: one replacement covers E2 82, and 41 is then read on its own.
    bad = k + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad = 0;
    const std::size_t length = sequence_at(bytes, i, bad);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // Enough for valid input; a replacement takes three bytes and may stand for a single one, so the
  // string can still grow.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t length = sequence_at(bytes, i, bad);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
      continue;
    }
    out.append(bytes, i, length);
    i += length;
  }
  return out;
}

}  // namespace mq::tasks::text
