// UTF-8 validation and lossy decoding, following Unicode's table of well-formed sequences.
#include "util/utf8.h"

#include <algorithm>

namespace mq::util::utf8 {
namespace {

// Takes three bytes in UTF-8, so lossy text can be longer than its input.
constexpr char32_t replacement = 0xFFFD;

// Callers advance by length, so it must be at least 1 or their loops would never end.
Step ill_formed(std::size_t length, bool truncated = false) {
  return Step{.scalar = replacement, .length = length, .valid = false, .truncated = truncated};
}

}  // namespace

// The lead byte fixes the number of continuation bytes, its own payload bits and the range of the
// next byte; the loop then adds six bits per byte. For E2 82 AC the scalar goes from 0x2 to 0x82
// to 0x20AC.
Step decode_step(std::string_view bytes) {
  if (bytes.empty()) {
    // The one step of length 0, which is why the loops over this function test for empty input
    // first.
    return Step{};
  }
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    return Step{.scalar = lead, .length = 1, .valid = true, .truncated = false};
  }
  // The first continuation byte's range is narrower after some lead bytes: that is what rules
  // out overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
  std::size_t continuation_count = 0;
  char32_t scalar = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out, as they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_count = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_count = 2;
    scalar = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_count = 3;
    scalar = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return ill_formed(1);
  }
  for (std::size_t index = 1; index <= continuation_count; ++index) {
    // Reached only after every earlier byte passed its range check, so truncated marks a stretch
    // that more input could complete. E2 82 at the end gives length 2, while F0 80 fails below
    // with length 1.
    if (index >= bytes.size()) {
      return ill_formed(index, /*truncated=*/true);
    }
    const auto byte = static_cast<unsigned char>(bytes[index]);
    if (byte < low || byte > high) {
      // The byte that does not fit is left unconsumed, since it may start the next character: E2
      // 82 7A gives length 2 and leaves the z.
      return ill_formed(index);
    }
    scalar = (scalar << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return Step{.scalar = scalar, .length = continuation_count + 1, .valid = true, .truncated = false};
}

bool is_valid(std::string_view bytes) {
  while (!bytes.empty()) {
    const Step step = decode_step(bytes);
    if (!step.valid) {
      return false;
    }
    bytes.remove_prefix(step.length);
  }
  return true;
}

void append_scalar(std::string& out, char32_t scalar) {
  // Must come before the size is chosen, or the three-byte branch would encode a surrogate.
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) {
    scalar = replacement;
  }
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Step step = decode_step(bytes);
    if (step.valid) {
      // The bytes of a valid step are already its UTF-8 form, so they are copied as they are.
      out.append(bytes.substr(0, step.length));
    } else {
      append_scalar(out, replacement);
    }
    bytes.remove_prefix(step.length);
  }
  return out;
}

std::size_t count_chars(std::string_view bytes) {
  std::size_t count = 0;
  while (!bytes.empty()) {
    bytes.remove_prefix(decode_step(bytes).length);
    ++count;
  }
  return count;
}

std::string_view first_chars(std::string_view bytes, std::size_t count) {
  std::size_t length = 0;
  for (; count > 0 && length < bytes.size(); --count) {
    length += decode_step(bytes.substr(length)).length;
  }
  return bytes.substr(0, length);
}

// Walks forward twice instead of back from the end, so ill-formed stretches are divided exactly as
// count_chars divides them.
std::string_view last_chars(std::string_view bytes, std::size_t count) {
  const std::size_t total = count_chars(bytes);
  // Also keeps total - count from wrapping around.
  if (total <= count) {
    return bytes;
  }
  return bytes.substr(first_chars(bytes, total - count).size());
}

std::string_view first_bytes(std::string_view bytes, std::size_t max_bytes) {
  if (bytes.size() <= max_bytes) return bytes;
  // A continuation byte at end means the cut falls inside a character, so end moves back to its
  // lead byte. E2 82 AC with max_bytes 2 gives an empty result.
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
  return bytes.substr(0, end);
}

std::string Decoder::feed(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size() + 4);
  if (m_pending_size > 0) {
    // Complete the kept sequence with the first bytes of this chunk.
    char joined[4];
    // At most three bytes are ever kept, because a truncated sequence lacks at least one of its
    // four, so joined has room for new bytes.
    std::copy_n(m_pending, m_pending_size, joined);
    const std::size_t borrowed = std::min(chunk.size(), sizeof joined - m_pending_size);
    std::copy_n(chunk.data(), borrowed, joined + m_pending_size);
    const std::string_view joined_view(joined, m_pending_size + borrowed);
    const Step step = decode_step(joined_view);
    // An empty chunk also ends here and leaves the kept bytes unchanged.
    if (step.truncated) {
      // Still incomplete, so the whole chunk was borrowed.
      std::copy_n(joined, joined_view.size(), m_pending);
      m_pending_size = joined_view.size();
      return out;
    }
    // The kept bytes were a valid start, so the step reaches past them.
    append_scalar(out, step.scalar);
    // Borrowed bytes that the step did not take stay in the chunk. With E2 82 kept and E2
    // arriving, the step has length 2, nothing is removed and the new E2 is decoded afresh.
    chunk.remove_prefix(step.length - m_pending_size);
    // Cleared before decode_into, which may store a new incomplete tail.
    m_pending_size = 0;
  }
  decode_into(out, chunk);
  return out;
}

void Decoder::decode_into(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    const Step step = decode_step(bytes);
    if (step.truncated) {
      std::copy_n(bytes.data(), bytes.size(), m_pending);
      m_pending_size = bytes.size();
      return;
    }
    if (step.valid) {
      out.append(bytes.substr(0, step.length));
    } else {
      append_scalar(out, replacement);
    }
    bytes.remove_prefix(step.length);
  }
}

std::string Decoder::finish() {
  if (m_pending_size == 0) {
    return {};
  }
  // One replacement stands for all kept bytes, and the decoder is then ready for another stream.
  m_pending_size = 0;
  std::string out;
  append_scalar(out, replacement);
  return out;
}

}  // namespace mq::util::utf8
