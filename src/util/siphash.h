// SipHash-1-3 over a byte stream fed in pieces, with two 64-bit keys (the keys 0, 0 give the
// hasher a fixed, repeatable value across runs and machines).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mq::util {

// One thread at a time; `finish` does not change the state, so feeding may go on after it.
class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t key0 = 0, std::uint64_t key1 = 0);

  void write(std::string_view bytes);
  void write_u64(std::uint64_t value);    // 8 bytes, least significant first
  // A 128-bit number given as its two halves: 16 bytes, least significant first.
  void write_u128(std::uint64_t low, std::uint64_t high);

  [[nodiscard]] std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  std::uint64_t m_v0, m_v1, m_v2, m_v3;
  std::uint64_t m_tail = 0;      // bytes not yet making a whole block, least significant first
  std::size_t m_tail_size = 0;
  std::uint64_t m_length = 0;
};

}  // namespace mq::util
