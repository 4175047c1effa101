// Tests of Unicode white-space trimming and of text made fit for one log line.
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

TEST(Text, EscapesForOneLogLineWhatCouldStartAnotherOrSteerATerminal) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"plain and non-ascii text stays", "/w/r\xC3\xA9" "cord/state.json", "/w/r\xC3\xA9" "cord/state.json"},
      {"a forged second line", "p\n[reset] forged", "p\\n[reset] forged"},
      {"an escape sequence", "p\x1b[2K\x1b]0;t\x07", "p\\u{1b}[2K\\u{1b}]0;t\\u{7}"},
      {"carriage return, tab and delete", "a\rb\tc\x7f", "a\\rb\\tc\\u{7f}"},
      {"a nul byte", std::string_view("a\0b", 3), "a\\u{0}b"},
      {"a control of the C1 range", "a\xC2\x9B" "2J", "a\\u{9b}2J"},
      {"an ill-formed byte that a terminal may read as CSI", "a\x9B" "2J", "a\\x9b2J"},
      {"a backslash, so that an escape is never ambiguous", "a\\n", "a\\\\n"},
      {"a line separator", "a\u2028[reset] forged", "a\\u{2028}[reset] forged"},
      {"a paragraph separator", "a\u2029b", "a\\u{2029}b"},
      {"a left-to-right embedding", "a\u202Ab", "a\\u{202a}b"},
      {"a right-to-left override", "log\u202Etxt.exe", "log\\u{202e}txt.exe"},
      {"the first isolate", "a\u2066b", "a\\u{2066}b"},
      {"a pop directional isolate", "a\u2069b", "a\\u{2069}b"},
      {"the left-to-right mark", "a\u200Eb", "a\\u{200e}b"},
      {"the right-to-left mark", "a\u200Fb", "a\\u{200f}b"},
      {"the Arabic letter mark", "a\u061Cb", "a\\u{61c}b"},
      {"a zero-width space, which makes two names read alike", "ma\u200Bin", "ma\\u{200b}in"},
      {"a byte order mark inside the text", "a\uFEFFb", "a\\u{feff}b"},
      {"neighbours stay: U+2027 and U+206A", "a\u2027\u206Ab", "a\u2027\u206Ab"},
      {"neighbours stay: U+061B and U+061D", "a\u061B\u061Db", "a\u061B\u061Db"},
      {"neighbours stay: the hair space, the joiners and U+2010", "a\u200A\u200C\u200D\u2010b", "a\u200A\u200C\u200D\u2010b"},
      {"neighbours stay: U+FEFE and U+FF01", "a\uFEFE\uFF01b", "a\uFEFE\uFF01b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escaped_for_log(c.input), c.expected);
  }
}

}  // namespace
}  // namespace mq::util::text
