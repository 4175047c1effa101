// Tests of the JSON writers: layouts, key order, string escapes, number forms and bad UTF-8.
#include "util/json_convert.h"
#include "util/json_error.h"
#include "util/json_parse.h"
#include "util/json_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace mq::util::json {
namespace {

using nlohmann::ordered_json;

TEST(JsonWrite, Layouts) {
  // nlohmann reads a brace list as an object only if every element is a pair starting with a
  // string, so "a" becomes an array and "e" an object. Key "b" comes before "a" so that sorting
  // would show up as a failure.
  const ordered_json record = {
      {"b", 1}, {"a", {1, 2.5, "x"}}, {"c", ordered_json::object()}, {"d", ordered_json::array()}, {"e", {{"f", nullptr}}}};
  struct Case {
    std::string_view name;
    ordered_json value;
    Layout layout;
    std::string_view text;
  };
  // The pretty rows cover both levels of indentation and the empty containers, which stay on one
  // line even inside a filled list. The integer row holds both ends of the 64-bit range; the
  // minimum is built by subtraction because 9223372036854775808 does not fit a signed literal.
  const Case cases[] = {
      {"compact keeps insertion order", record, Layout::compact,
       R"({"b":1,"a":[1,2.5,"x"],"c":{},"d":[],"e":{"f":null}})"},
      {"pretty", record, Layout::pretty,
       "{\n  \"b\": 1,\n  \"a\": [\n    1,\n    2.5,\n    \"x\"\n  ],\n  \"c\": {},\n  \"d\": [],\n"
       "  \"e\": {\n    \"f\": null\n  }\n}"},
      {"pretty empty object", ordered_json::object(), Layout::pretty, "{}"},
      {"pretty empty list", ordered_json::array(), Layout::pretty, "[]"},
      {"pretty scalar", "x", Layout::pretty, "\"x\""},
      {"pretty list of lists", {ordered_json::array(), {true}}, Layout::pretty, "[\n  [],\n  [\n    true\n  ]\n]"},
      {"integers", {-5, std::uint64_t{18446744073709551615u}, std::int64_t{-9223372036854775807 - 1}}, Layout::compact,
       "[-5,18446744073709551615,-9223372036854775808]"},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since all rows share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(write(c.value, c.layout), c.text);
  }
}

// nlohmann::json keeps its members sorted by key bytes, so "B" (0x42) comes before "a" (0x61).
TEST(JsonWrite, SortedJsonWritesKeysInByteOrder) {
  nlohmann::json value = {{"b", 1}, {"a", 2}, {"B", 3}};
  EXPECT_EQ(write(value), R"({"B":3,"a":2,"b":1})");
}

TEST(JsonWrite, Strings) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view written;
  };
  // The text is a std::string with an explicit length where it holds a NUL, which would otherwise
  // cut it short. Literals are split after "\xFF" and "\xBD" because a hex escape would take a
  // following "b" as another digit. The bad sequences fix the number of replacements: one for the
  // cut E2 82, but two for C0 80.
  const Case cases[] = {
      {"named escapes", "\"\\\n\r\t\b\f", R"("\"\\\n\r\t\b\f")"},
      {"other controls in lower-case hex", std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"slash and DEL unchanged", "/\x7f", "\"/\x7f\""},
      {"non-ASCII unchanged", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"stray byte replaced", "a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"cut sequence is one replacement", "\xE2\x82", "\"\xEF\xBF\xBD\""},
      {"overlong form replaced per byte", "\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate bytes replaced", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Building the JSON value does not check the bytes, so bad UTF-8 reaches the writer.
    EXPECT_EQ(write(ordered_json(c.text)), c.written);
  }
  // Keys go through the same escaping.
  EXPECT_EQ(write(ordered_json{{"k\n\xFF", 1}}), "{\"k\\n\xEF\xBF\xBD\":1}");
}

TEST(JsonWrite, Doubles) {
  struct Case {
    std::string_view name;
    double value;
    std::string_view written;
  };
  // Rows sit on both sides of each switch of form: 1e15 is plain and 1e16 is not, while 1e-5 is
  // plain and 1e-7 is not. The signed zero and non-finite rows take the early exits.
  const Case cases[] = {
      {"whole", 240.0, "240.0"},
      {"zero", 0.0, "0.0"},
      {"negative zero", -0.0, "-0.0"},
      {"fraction", 0.1, "0.1"},
      {"shortest digits", 0.3, "0.3"},
      {"two sides of the point", 12.34, "12.34"},
      {"negative", -1.5, "-1.5"},
      {"largest plain whole", 1e15, "1000000000000000.0"},
      {"sixteen digits plain", 1234567890123456.0, "1234567890123456.0"},
      {"exponent from 1e16", 1e16, "1e16"},
      {"large", 1e20, "1e20"},
      {"large with digits", 1.2345678901234568e17, "1.2345678901234568e17"},
      {"small plain", 0.001234, "0.001234"},
      {"smallest plain", 1e-5, "0.00001"},
      {"small exponent", 1e-7, "1e-7"},
      {"small exponent with digits", 1.5e-7, "1.5e-7"},
      {"largest double", 1.7976931348623157e308, "1.7976931348623157e308"},
      {"smallest subnormal", 5e-324, "5e-324"},
      {"not a number", std::nan(""), "null"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_double(c.value), c.written);
    // The same value through the nlohmann float branch, so the two entry points cannot drift
    // apart.
    EXPECT_EQ(write(ordered_json(c.value)), c.written);
  }
}

TEST(JsonWrite, DoublesReadBackExactly) {
  // The literal 9007199254740993.0 lies halfway between two doubles and is already rounded to
  // 9007199254740992 here, so the test is about that double and not the decimal in the source.
  const double values[] = {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-300, 123456.789e200, 9007199254740993.0, 4.35, 1e23};
  for (double value : values) {
    SCOPED_TRACE(format_double(value));
    Result<Document> back = parse(format_double(value));
    // An assertion that ends the test, because the next line dereferences the result. That
    // comparison is exact, with no tolerance.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back->root().if_floating(), value);
  }
}

// display_double differs from format_double only in some ranges: format_double gives "1e20" and
// "1.5e-7" for the two values spelled out in full here.
TEST(JsonWrite, MessagesShowDoublesWithoutExponent) {
  EXPECT_EQ(display_double(1.0), "1.0");
  EXPECT_EQ(display_double(-0.0), "-0.0");
  EXPECT_EQ(display_double(1e20), "100000000000000000000.0");
  EXPECT_EQ(display_double(1.5e-7), "0.00000015");
  EXPECT_EQ(display_double(12.5), "12.5");
}

TEST(JsonWrite, ParsedTreeWritesBackUnchanged) {
  // Already in the writer's own form, with no spaces, shortest numbers and lower-case hex, since
  // the comparison is byte for byte.
  const std::string compact = R"({"z":[1,-2,3.5,-0.0,1e20,"\u0001é"],"a":{"k":null,"k":true},"e":{}})";
  Result<Document> document = parse(compact);
  ASSERT_TRUE(document.has_value()) << document.error().text();
  // The tree keeps the repeated key; nlohmann keeps its later value in the first place.
  EXPECT_EQ(write(document->root()), compact);
  EXPECT_EQ(write(to_ordered_json(document->root())), R"({"z":[1,-2,3.5,-0.0,1e20,"\u0001é"],"a":{"k":true},"e":{}})");
  // Sorting moves "z" to the end, while the array inside it keeps its order.
  EXPECT_EQ(write(to_sorted_json(document->root())), R"({"a":{"k":true},"e":{},"z":[1,-2,3.5,-0.0,1e20,"\u0001é"]})");
}

TEST(JsonWrite, ConversionKeepsNumberKinds) {
  Result<Document> document = parse("[1,-1,1.0]");
  ASSERT_TRUE(document.has_value());
  ordered_json converted = to_ordered_json(document->root());
  // nlohmann's is_number_integer() is also true for unsigned values, so this narrower check is
  // needed to show that 1 is held as unsigned.
  EXPECT_TRUE(converted[0].is_number_unsigned());
  EXPECT_TRUE(converted[1].is_number_integer());
  EXPECT_TRUE(converted[2].is_number_float());
  Value back = from_nlohmann(converted);
  EXPECT_EQ(back, document->root());
  // nlohmann holds an int 5 as signed, yet the tree gets the unsigned kind, the same as for a
  // parsed 5.
  EXPECT_EQ(from_nlohmann(ordered_json(5)).kind(), Kind::unsigned_integer);
  // nlohmann itself compares 1 and 1.0 as equal; the tree keeps them apart by kind.
  EXPECT_NE(from_nlohmann(ordered_json(1)), from_nlohmann(ordered_json(1.0)));
}

}  // namespace
}  // namespace mq::util::json
