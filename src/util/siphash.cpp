// SipHash-1-3: one compression round per 8-byte block, three finalisation rounds.
#include "util/siphash.h"

#include <bit>

namespace mq::util {
namespace {

struct State {
  std::uint64_t& v0;
  std::uint64_t& v1;
  std::uint64_t& v2;
  std::uint64_t& v3;
  void round() {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }
};

}  // namespace

SipHasher13::SipHasher13(std::uint64_t key0, std::uint64_t key1)
    : m_v0(key0 ^ 0x736f6d6570736575ULL),
      m_v1(key1 ^ 0x646f72616e646f6dULL),
      m_v2(key0 ^ 0x6c7967656e657261ULL),
      m_v3(key1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t block) {
  m_v3 ^= block;
  State{m_v0, m_v1, m_v2, m_v3}.round();
  m_v0 ^= block;
}

void SipHasher13::write(std::string_view bytes) {
  m_length += bytes.size();
  for (unsigned char byte : bytes) {
    m_tail |= static_cast<std::uint64_t>(byte) << (8 * m_tail_size);
    if (++m_tail_size < 8) continue;
    compress(m_tail);
    m_tail = 0;
    m_tail_size = 0;
  }
}

void SipHasher13::write_u64(std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  write(std::string_view(bytes, 8));
}

void SipHasher13::write_u128(std::uint64_t low, std::uint64_t high) {
  write_u64(low);
  write_u64(high);
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = m_v0, v1 = m_v1, v2 = m_v2, v3 = m_v3;
  State state{v0, v1, v2, v3};
  const std::uint64_t last = ((m_length & 0xff) << 56) | m_tail;
  v3 ^= last;
  state.round();
  v0 ^= last;
  v2 ^= 0xff;
  state.round();
  state.round();
  state.round();
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace mq::util
