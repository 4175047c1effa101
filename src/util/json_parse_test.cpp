// Tests of the strict JSON parser: syntax messages and positions, number kinds, duplicate keys.
#include "util/json_convert.h"
#include "util/json_parse.h"
#include "util/json_parse_huge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace mq::util::json {
namespace {

// Runs the strict parser over tables of small texts and checks what comes back: the message and
// position of a fault, or the kind, value and offsets of the parsed tree. Rows are labelled
// through SCOPED_TRACE, so a failure names its case, and ASSERT checks stand before the
// dereferences that rely on them. Lenient parsing of huge numbers is compared with the strict
// result on the same text, and a last test feeds randomly edited input. The tests share no state
// and can run in any order.
TEST(JsonParse, SyntaxErrorsCarryTheirTextAndPosition) {
  struct Case {
    std::string_view name;
    // An owning string, because some rows are built at run time, such as 400 zeros or 128
    // brackets.
    std::string text;
    std::string_view message;
    std::size_t line;
    // Counted in bytes consumed on the line, so 0 means that nothing on that line was taken in
    // yet, as for the empty text or just after a line feed.
    std::size_t column;
  };
  // Neighbouring rows often differ only in whether the offending byte is counted. "1." ends at
  // column 2 because there is nothing more to peek at, while "1.x" counts the x and gives 3.
  const Case cases[] = {
      {"empty text", "", "EOF while parsing a value", 1, 0},
      {"only blanks", "   ", "EOF while parsing a value", 1, 3},
      {"not a value", "x", "expected value", 1, 1},
      {"byte order mark", "\xEF\xBB\xBF{}", "expected value", 1, 1},
      {"second value", "{} x", "trailing characters", 1, 4},
      {"second value on next line", "{}\nx", "trailing characters", 2, 1},
      {"bracket after blank lines", "{\"a\":1}\n\n  ]", "trailing characters", 3, 3},
      {"comma before brace", "{\"a\":1,}", "trailing comma", 1, 8},
      {"comma before bracket", "[1,]", "trailing comma", 1, 4},
      {"no colon", "{\"a\" 1}", "expected `:`", 1, 6},
      {"no comma in object", "{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"no comma in list", "[1 2]", "expected `,` or `]`", 1, 4},
      {"number as key", "{1:2}", "key must be a string", 1, 2},
      {"key after comma not a string", "{\"a\":1,2}", "key must be a string", 1, 8},
      {"end after comma", "{\"a\":1,", "EOF while parsing a value", 1, 7},
      {"unclosed object", "{\"a\":1", "EOF while parsing an object", 1, 6},
      {"end before colon", "{\"a\"", "EOF while parsing an object", 1, 4},
      {"unclosed list", "[1", "EOF while parsing a list", 1, 2},
      {"unclosed list over lines", "[\n1,\n2\n", "EOF while parsing a list", 4, 0},
      {"unclosed string", "\"abc", "EOF while parsing a string", 1, 4},
      {"cut ident", "nul", "EOF while parsing a value", 1, 3},
      {"wrong ident", "nulx", "expected ident", 1, 4},
      {"capital ident", "True", "expected value", 1, 1},
      {"wrong ident letter", "fals3", "expected ident", 1, 5},
      {"leading zero", "01", "invalid number", 1, 2},
      {"lone minus", "-", "EOF while parsing a value", 1, 1},
      {"minus letter", "-x", "invalid number", 1, 2},
      {"point at end", "1.", "EOF while parsing a value", 1, 2},
      {"point letter", "1.x", "invalid number", 1, 3},
      {"exponent at end", "1e", "EOF while parsing a value", 1, 2},
      {"exponent sign at end", "1e+", "EOF while parsing a value", 1, 3},
      {"exponent letter", "1ex", "invalid number", 1, 3},
      {"plus sign", "+1", "expected value", 1, 1},
      {"too large", "1e400", "number out of range", 1, 5},
      {"too large negative", "[-1.5e309]", "number out of range", 1, 9},
      {"long integer too large", "1" + std::string(400, '0'), "number out of range", 1, 401},
      {"exponent beyond 32 bits", "1e99999999999", "number out of range", 1, 12},
      {"bad escape", "\"\\x\"", "invalid escape", 1, 3},
      {"cut escape at end", "\"\\", "EOF while parsing a string", 1, 2},
      {"short hex escape", "\"\\u12\"", "EOF while parsing a string", 1, 6},
      {"bad hex digit", "\"\\u12G4\"", "invalid escape", 1, 7},
      {"lone trailing surrogate", "\"\\uDC00\"", "lone leading surrogate in hex escape", 1, 7},
      {"leading surrogate alone", "\"\\uD800x\"", "unexpected end of hex escape", 1, 8},
      {"leading surrogate, other escape", "\"\\uD800\\n\"", "unexpected end of hex escape", 1, 9},
      {"leading surrogate, no pair", "\"\\uD800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"raw line feed in string", "\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 2, 0},
      {"raw tab in string", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"invalid UTF-8 in string", "[\"\xFF\"]", "invalid unicode code point", 1, 4},
      {"surrogate bytes in string", "\"\xED\xA0\x80\"", "invalid unicode code point", 1, 5},
      {"cut UTF-8 in string", "\"\xC3\"", "invalid unicode code point", 1, 3},
      {"invalid UTF-8 outside strings", "\xC3\xA9", "expected value", 1, 1},
      {"nesting of 128", std::string(128, '['), "recursion limit exceeded", 1, 128},
      {"nesting of 128 objects", [] {
         // Each level adds five bytes, so 127 of them come before the brace that goes too deep,
         // and that brace is byte 636.
         std::string s;
         for (int i = 0; i < 128; ++i) s += "{\"a\":";
         return s;
       }(),
       "recursion limit exceeded", 1, 127 * 5 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Document> result = parse(c.text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    ASSERT_TRUE(result.error().position.has_value());
    EXPECT_EQ(*result.error().position, (Position{c.line, c.column}));
  }
}

// Checks the joined wording that text() gives, whereas the table above looks at message and
// position separately.
TEST(JsonParse, ErrorTextAppendsThePosition) {
  Result<Document> result = parse("{}\nx");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "trailing characters at line 2 column 1");
}

// The accepting side of the limit; the rejecting side, at 128, is among the syntax errors above.
TEST(JsonParse, NestingUpTo127LevelsIsAccepted) {
  std::string text = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(text).has_value());
}

TEST(JsonParse, NumbersKeepTheirKind) {
  struct Case {
    std::string_view name;
    std::string_view text;
    Kind kind;
    // Integer kinds are cast to double before comparing, which rounds large ones:
    // 18446744073709551615 becomes 2^64. The kind check and the exact test below cover what this
    // cannot see.
    double as_double;  // for floating and as a check of the others
  };
  // The rows sit on both sides of each boundary: the largest 64-bit unsigned value and the next
  // one up, the smallest signed value and the next one down. One step outside turns the number
  // floating.
  const Case cases[] = {
      {"zero", "0", Kind::unsigned_integer, 0},
      {"u64 maximum", "18446744073709551615", Kind::unsigned_integer, 18446744073709551615.0},
      {"beyond u64", "18446744073709551616", Kind::floating, 18446744073709551616.0},
      {"negative", "-1", Kind::integer, -1},
      {"i64 minimum", "-9223372036854775808", Kind::integer, -9223372036854775808.0},
      {"below i64", "-9223372036854775809", Kind::floating, -9223372036854775809.0},
      {"negative zero", "-0", Kind::floating, -0.0},
      {"fraction", "1.5", Kind::floating, 1.5},
      {"whole with fraction", "1.0", Kind::floating, 1.0},
      {"exponent", "1e2", Kind::floating, 100},
      {"capital exponent", "1E-2", Kind::floating, 0.01},
      {"underflow", "1e-400", Kind::floating, 0.0},
      {"negative underflow", "-1e-400", Kind::floating, -0.0},
      {"zero with huge exponent", "0.000e99999999999", Kind::floating, 0.0},
      {"huge negative exponent", "1e-99999999999", Kind::floating, 0.0},
      {"long integer", "123456789012345678901234567890", Kind::floating, 1.2345678901234568e29},
      {"largest double", "1.7976931348623157e308", Kind::floating, 1.7976931348623157e308},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Document> result = parse(c.text);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    const Value& v = result->root();
    // Must hold before the switch, because the accessor chosen there is dereferenced without a
    // further check.
    ASSERT_EQ(v.kind(), c.kind);
    switch (c.kind) {
      case Kind::unsigned_integer: EXPECT_EQ(static_cast<double>(*v.if_unsigned()), c.as_double); break;
      case Kind::integer: EXPECT_EQ(static_cast<double>(*v.if_integer()), c.as_double); break;
      default:
        EXPECT_EQ(*v.if_floating(), c.as_double);
        // 0.0 and -0.0 compare equal, so the sign of "-0" and "-1e-400" has to be checked on its
        // own.
        EXPECT_EQ(std::signbit(*v.if_floating()), std::signbit(c.as_double));
        break;
    }
  }
}

// Compares as integers, so an error of one at either extreme would show, which a comparison as
// doubles would hide.
TEST(JsonParse, ExtremeIntegersAreExact) {
  Result<Document> result = parse("[18446744073709551615,-9223372036854775808]");
  ASSERT_TRUE(result.has_value());
  const Array& a = *result->root().if_array();
  EXPECT_EQ(*a[0].if_unsigned(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(*a[1].if_integer(), std::numeric_limits<std::int64_t>::min());
}

// A record file with one absurd number keeps its other records when its reader asks for it: the
// number becomes an infinity that no integer reader accepts, and the text after it still parses.
TEST(JsonParse, HugeNumbersCanBeInfinite) {
  struct Case {
    std::string name;
    // A second element follows the huge number in each text, to show that parsing goes on
    // correctly behind it.
    std::string text;
    double value;
  };
  const double infinite = std::numeric_limits<double>::infinity();
  // The rows reach infinity in two ways. Long digit runs and 1e400 fail in the conversion to
  // double, while an exponent beyond 32 bits leaves the digit loop early.
  const Case cases[] = {
      {"100,000 digits", "[" + std::string(100000, '9') + ", 2]", infinite},
      {"negative digits", "[-" + std::string(400, '9') + ", 2]", -infinite},
      {"large exponent", "[1e400, 2]", infinite},
      {"exponent beyond 32 bits", "[1e99999999999, 2]", infinite},
      {"negative exponent beyond 32 bits", "[-1e99999999999, 2]", -infinite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same text must fail in the strict parser, or the row would prove nothing about the
    // lenient one.
    EXPECT_FALSE(parse(c.text).has_value());
    Result<Document> result = parse_with_huge_numbers(c.text);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    const Array& array = *result->root().if_array();
    ASSERT_EQ(array.size(), 2U);
    // Checks that the value is floating before it is read; the infinity itself is compared on the
    // next line.
    ASSERT_NE(array[0].if_floating(), nullptr);
    EXPECT_EQ(*array[0].if_floating(), c.value);
    // The number must end right at the comma. In 1e99999999999 the limit is passed at the tenth
    // exponent digit, so the eleventh has to be skipped for this to hold.
    EXPECT_EQ(array[0].end_offset(), c.text.find(','));
    EXPECT_EQ(*array[1].if_unsigned(), 2U);
  }
}

TEST(JsonParse, StringsAreDecoded) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view decoded;
  };
  // Raw literals hand the backslashes to the parser unchanged. The expected text with a NUL is
  // given its length of 3, as a view made from the bare literal would stop after the "a".
  const Case cases[] = {
      {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"BMP escape", R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {"surrogate pair", R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {"raw UTF-8 kept", "\"\xC3\xA9\xF0\x9F\x98\x80\"", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"NUL escape", R"("a\u0000b")", std::string_view("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Document> result = parse(c.text);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    ASSERT_NE(result->root().if_string(), nullptr);
    // Compares the full length, so bytes after an embedded NUL count too.
    EXPECT_EQ(*result->root().if_string(), c.decoded);
  }
}

TEST(JsonParse, DuplicateKeys) {
  struct Case {
    std::string_view name;
    std::string_view text;
    DuplicateKeys mode;
    std::string_view error;      // empty when the text parses
    // Where a key repeats, its last value is expected at the place of its first occurrence: a, b,
    // a with 1, 2, 3 becomes a 3, then b 2.
    std::string_view last_wins;  // the object as ordered JSON, when it parses
  };
  // The refusing rows place the error right after the second key: in the first of them its closing
  // quotation mark is byte 16. The sibling row shows that keys are compared within one object
  // only.
  const Case cases[] = {
      {"kept in order", R"({"a":1,"b":2,"a":3})", DuplicateKeys::keep, "", R"({"a":3,"b":2})"},
      {"refused at the second key", R"({"a":1,"b":2,"a":3})", DuplicateKeys::refuse,
       "duplicate field `a` at line 1 column 16", ""},
      {"refused in a nested object", "{\"x\":{\n\"k\":null,\n \"k\":1}}", DuplicateKeys::refuse,
       "duplicate field `k` at line 3 column 4", ""},
      {"same key in sibling objects is fine", R"([{"a":1},{"a":2}])", DuplicateKeys::refuse, "",
       R"([{"a":1},{"a":2}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Document> result = parse(c.text, {.duplicate_keys = c.mode});
    if (!c.error.empty()) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().text(), c.error);
      // A refused text has no tree, so the comparison below must be skipped.
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_EQ(to_ordered_json(result->root()), nlohmann::ordered_json::parse(c.last_wins));
  }
}

// Looks at the member list directly, since a conversion that lets the last value win would hide
// that all three members are still there.
TEST(JsonParse, KeptDuplicatesStayVisibleInOrder) {
  Result<Document> result = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(result.has_value());
  const Object& members = *result->root().if_object();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[2].key, "a");
  EXPECT_EQ(*members[2].value.if_unsigned(), 3u);
}

TEST(JsonParse, ValuesRecordTheirOffsets) {
  // Blanks before and after the object show that they stay outside its range: the brace opens at
  // offset 1 and the end, 16, is one past the closing brace.
  std::string_view text = " {\"k\": [1, \"x\"]}  ";
  Result<Document> result = parse(text);
  ASSERT_TRUE(result.has_value());
  const Value& root = result->root();
  EXPECT_EQ(root.begin_offset(), 1u);
  EXPECT_EQ(root.end_offset(), 16u);
  const Member& k = root.if_object()->front();
  // One past the key's closing quotation mark at offset 4; the value starts at 7, after the colon
  // and a blank.
  EXPECT_EQ(k.key_end, 5u);
  EXPECT_EQ(k.value.begin_offset(), 7u);
  EXPECT_EQ(k.value.if_array()->at(1).end_offset(), 14u);
}

// Arbitrary bytes must give a value or an error, never a crash or an exception.
TEST(JsonParse, ArbitraryBytesNeverCrash) {
  // Covers a spread of grammar to damage: nesting, a signed exponent, escapes, a surrogate pair,
  // both literals and an empty object.
  const std::string seed = R"({"a":[1,-2.5e3,"\u00e9\uD83D\uDE00x",true,null,{"b":{}}],"c":"\n"})";
  // A fixed seed makes the generator give the same sequence on each run, so a failing text can be
  // reproduced.
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    // Each round starts again from the undamaged seed, so at most four edits separate the input
    // from valid JSON.
    std::string text = seed;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      std::size_t at = random() % text.size();
      // Replaces, removes or inserts one byte. The new byte may have any value, including NUL and
      // bytes that are not valid UTF-8.
      switch (random() % 3) {
        case 0: text[at] = static_cast<char>(random() % 256); break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, 1, static_cast<char>(random() % 256)); break;
      }
      // Keeps the length above zero, which the modulo at the top of the loop needs.
      if (text.empty()) text = "[";
    }
    Result<Document> result = parse(text);
    // An edited text may still be valid, so both outcomes pass; a failure only has to carry a
    // message.
    if (!result) {
      EXPECT_FALSE(result.error().message.empty());
    }
  }
}

}  // namespace
}  // namespace mq::util::json
