// Tests of the lossy UTF-8 decoding of git's output.
#include "git/text.h"

#include <gtest/gtest.h>

namespace mq::git::text {
namespace {

// Runs decode over a table of sound and broken byte strings, tracing the row's name on failure.
// The rows pin down how many marks damage costs: the cut-off E2 82 gives one, while ED A0 80 gives
// one per byte, three in all.
TEST(Decode, ReplacesEachBrokenSequenceOnce) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string expected;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"ascii", "abc", "abc"},
      {"valid two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"lone continuation", "a\x80z", "a" + fffd + "z"},
      {"truncated three-byte at end", "a\xE2\x82", "a" + fffd},
      {"overlong lead", "\xC0\xAF", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"latin-1 name", "ni\xF1o", "ni" + fffd + "o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode(c.bytes), c.expected);
  }
}

}  // namespace
}  // namespace mq::git::text
