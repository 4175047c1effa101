// Tests of UTF-8 validation, lossy decoding and the chunked decoder.
#include "util/utf8.h"

#include <gtest/gtest.h>

namespace mq::util::utf8 {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

std::string replaced(int count) {
  std::string out;
  for (int index = 0; index < count; ++index) {
    out.append(fffd);
  }
  return out;
}

struct Case {
  std::string_view name;
  // Carries its length, so a case can hold a NUL byte when the size is passed explicitly.
  std::string_view input;
  // Owns its text, because many cases build it from temporaries that a view would outlive.
  std::string expected;
};

// Each ill-formed stretch becomes one U+FFFD (Unicode's maximal subparts, as Rust and WHATWG).
const Case decode_cases[] = {
    {"ascii", "plain text", "plain text"},
    {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"lone continuation", "a\x80z", "a" + replaced(1) + "z"},
    {"truncated three-byte then ascii", "\xE2\x82z", replaced(1) + "z"},
    {"truncated at the end", "ok\xF0\x9F\x98", "ok" + replaced(1)},
    {"overlong two-byte", "\xC0\xAF", replaced(2)},
    {"overlong four-byte", "\xF0\x80\x80\x41", replaced(3) + "A"},
    {"surrogate", "\xED\xA0\x80", replaced(3)},
    {"past U+10FFFF", "\xF4\x90\x80\x80", replaced(4)},
    {"invalid lead bytes", "\xF5\xFF", replaced(2)},
    {"nul stays", std::string_view("a\0b", 3), std::string("a\0b", 3)},
};

TEST(Utf8, DecodesLossily) {
  for (const auto& c : decode_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_lossy(c.input), c.expected);
    // Lossy decoding leaves a text unchanged exactly when it is valid, so the same table also
    // tests is_valid.
    EXPECT_EQ(is_valid(c.input), c.input == c.expected);
  }
}

TEST(Utf8, DecoderGivesTheSameTextWhateverTheSplit) {
  // The inputs mix whole characters, a sequence broken off by another lead byte, a lone F0 at the
  // very end and stretches that fail on their second byte.
  const std::string_view inputs[] = {
      "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!",
      "a\xF0\x9F\x98\xE2\x82\xAC",
      "\xE2\x82\xE2\x82\xAC\xF0",
      "\xF0\x80\x80\x41\xED\xA0\x80",
  };
  for (const auto input : inputs) {
    const std::string expected = decode_lossy(input);
    // Every way of cutting the input into two and into three chunks.
    for (std::size_t first = 0; first <= input.size(); ++first) {
      // Starting at first rather than after it includes empty chunks, which must not disturb the
      // bytes kept from an earlier one.
      for (std::size_t second = first; second <= input.size(); ++second) {
        SCOPED_TRACE(testing::Message() << "cuts at " << first << " and " << second);
        Decoder decoder;
        std::string text = decoder.feed(input.substr(0, first));
        text += decoder.feed(input.substr(first, second - first));
        text += decoder.feed(input.substr(second));
        // The input that ends in F0 gets its last replacement only here, since feed keeps an
        // incomplete tail back.
        text += decoder.finish();
        EXPECT_EQ(text, expected);
      }
    }
  }
}

TEST(Utf8, DecoderByteByByte) {
  const std::string_view input = "\xF0\x9F\x98\x80\xE2\x82";
  Decoder decoder;
  std::string text;
  for (const char byte : input) {
    // The view points at the loop variable, which works because feed copies the bytes it keeps.
    text += decoder.feed(std::string_view(&byte, 1));
  }
  // The first three feeds return nothing and the fourth returns the whole character. E2 and 82 are
  // still held, so no replacement has appeared yet.
  EXPECT_EQ(text, "\xF0\x9F\x98\x80");
  EXPECT_TRUE(decoder.has_pending());
  // Two kept bytes form one stretch and so give a single replacement.
  EXPECT_EQ(decoder.finish(), fffd);
  EXPECT_FALSE(decoder.has_pending());
}

TEST(Utf8, CountsCharacters) {
  struct CountCase {
    std::string_view input;
    std::size_t count;
  };
  // F0 80 80 41 counts as four because 80 may not follow F0, which makes F0 and each 80 a stretch
  // of its own. E2 82 at the end is one stretch, so with the x it makes two.
  const CountCase cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3},
      {"\xF0\x80\x80\x41", 4},
      {"x\xE2\x82", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(count_chars(c.input), c.count);
  }
}

TEST(Utf8, TakesWholeCharactersFromEitherEnd) {
  struct SliceCase {
    std::string_view input;
    std::size_t count;
    std::string_view first;
    std::string_view last;
  };
  // The slices are views, so ill-formed bytes come back as they were and not as U+FFFD. In the
  // last case a, F0, 80 and z count as four; the last two are found by skipping 4 - 2 = 2
  // characters.
  const SliceCase cases[] = {
      {"abc", 2, "ab", "bc"},
      {"abc", 5, "abc", "abc"},
      {"abc", 0, "", ""},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 2, "\xC3\xA9\xE2\x82\xAC",
       "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xF0\x80z", 2, "a\xF0", "\x80z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(first_chars(c.input, c.count), c.first);
    EXPECT_EQ(last_chars(c.input, c.count), c.last);
  }
}

}  // namespace
}  // namespace mq::util::utf8
