// UTF-8: validation, lossy decoding (also across split reads) and counting characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mq::util::utf8 {

// One decoded step: a scalar value and the bytes it took, or an ill-formed stretch.
struct Step {
  // The scalar value; U+FFFD for an ill-formed stretch.
  char32_t scalar = 0;
  // Bytes consumed (at least 1 when the input was not empty).
  std::size_t length = 0;
  bool valid = false;
  // Ill-formed only because the input ended inside a sequence that could still be completed.
  bool truncated = false;
};

// Decodes the sequence at the start of `bytes`. An ill-formed stretch is the longest start of a
// well-formed sequence that the input holds (Unicode's "maximal subpart"), at least one byte,
// so that each becomes exactly one U+FFFD, as in WHATWG and Rust's from_utf8_lossy.
[[nodiscard]] Step decode_step(std::string_view bytes);

[[nodiscard]] bool is_valid(std::string_view bytes);

// `bytes` with every ill-formed stretch replaced by U+FFFD.
[[nodiscard]] std::string decode_lossy(std::string_view bytes);

// The number of characters (Unicode scalar values) of `bytes`, each ill-formed stretch
// counting as one, as after decode_lossy.
[[nodiscard]] std::size_t count_chars(std::string_view bytes);

// The first / last `count` characters of `bytes` (all of it when shorter), counted as count_chars
// does, so a character is never cut in two. The result views `bytes`.
[[nodiscard]] std::string_view first_chars(std::string_view bytes, std::size_t count);
[[nodiscard]] std::string_view last_chars(std::string_view bytes, std::size_t count);

// The longest start of valid UTF-8 `bytes` of at most `max_bytes` bytes that does not cut a
// character. The result views `bytes`.
[[nodiscard]] std::string_view first_bytes(std::string_view bytes, std::size_t max_bytes);

// Appends `scalar` in UTF-8 (U+FFFD for surrogates and values past U+10FFFF).
void append_scalar(std::string& out, char32_t scalar);

// Lossy decoding of a byte stream that arrives in chunks (a pipe, a terminal): a sequence split
// between two chunks is decoded whole instead of turning into replacement characters.
// One thread at a time.
class Decoder {
 public:
  // The text of `chunk`, without the incomplete sequence at its end, which is kept for the next
  // call.
  [[nodiscard]] std::string feed(std::string_view chunk);
  // At the end of the stream: U+FFFD when an incomplete sequence is pending, else empty.
  [[nodiscard]] std::string finish();
  [[nodiscard]] bool has_pending() const { return m_pending_size > 0; }

 private:
  void decode_into(std::string& out, std::string_view bytes);

  char m_pending[4] = {};
  std::size_t m_pending_size = 0;
};

}  // namespace mq::util::utf8
