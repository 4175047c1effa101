// Tests of SipHash-1-3 against values of another implementation (CPython's bytes hash with a zero
// secret) and of feeding in pieces.
#include "util/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace mq::util {
namespace {

std::uint64_t hash_of(std::string_view bytes) {
  SipHasher13 hasher;
  hasher.write(bytes);
  return hasher.finish();
}

TEST(SipHash13, MatchesKnownValues) {
  const std::string eight{"\x00\x01\x02\x03\x04\x05\x06\x07", 8};
  EXPECT_EQ(hash_of("abc"), 13851880170939887858ULL);
  EXPECT_EQ(hash_of("hello world, this is a longer text!"), 2436569130132845996ULL);
  EXPECT_EQ(hash_of(eight), 16921169381604339434ULL);
}

TEST(SipHash13, PiecesHashAsOneStream) {
  SipHasher13 pieces;
  pieces.write("hello wor");
  pieces.write("");
  pieces.write("ld, this is a longer text!");
  EXPECT_EQ(pieces.finish(), hash_of("hello world, this is a longer text!"));
  SipHasher13 number;
  number.write_u64(0x0706050403020100ULL);
  EXPECT_EQ(number.finish(), hash_of(std::string{"\x00\x01\x02\x03\x04\x05\x06\x07", 8}));
  SipHasher13 wide;
  wide.write_u128(5, 0);
  EXPECT_EQ(wide.finish(), hash_of(std::string("\x05", 1) + std::string(15, '\0')));
}

}  // namespace
}  // namespace mq::util
