// Tests of Unicode white-space trimming.
#include "util/text.h"

#include <gtest/gtest.h>

namespace mq::util::text {
namespace {

TEST(Text, TrimsUnicodeWhiteSpace) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"only blanks", " \t\r\n\v\f", ""},
      {"ascii around", "  a b \n", "a b"},
      {"no-break space and ideographic space", "\xC2\xA0x\xE3\x80\x80", "x"},
      {"next line and line separator", "\xC2\x85x\xE2\x80\xA8", "x"},
      {"en quad to hair space", "\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\x8A", "x"},
      {"narrow and medium spaces", "\xE2\x80\xAFx\xE2\x81\x9F", "x"},
      {"zero width space is not white space", "\xE2\x80\x8Bx\xE2\x80\x8B",
       "\xE2\x80\x8Bx\xE2\x80\x8B"},
      {"mongolian vowel separator is not white space", "\xE1\xA0\x8E", "\xE1\xA0\x8E"},
      {"non-ascii letters kept", " \xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},
      {"ill-formed bytes stop trimming", " \xE2\x80 ", "\xE2\x80"},
      {"stray continuation at the end", "x\x80 ", "x\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim(c.input), c.expected);
    EXPECT_EQ(is_blank(c.input), c.expected.empty());
  }
}

TEST(Text, TrimsOneSideOnly) {
  EXPECT_EQ(trim_start("\xE3\x80\x80 a \xE3\x80\x80"), "a \xE3\x80\x80");
  EXPECT_EQ(trim_end("\xE3\x80\x80 a \xE3\x80\x80"), "\xE3\x80\x80 a");
}

}  // namespace
}  // namespace mq::util::text
