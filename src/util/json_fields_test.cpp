// Tests of record field lists: the reader they drive answers as hand-bound readers do, and the
// writer puts each kind of member in its form.
#include "util/json_fields.h"
#include "util/json_write.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mq::util::json::fields_testing {
namespace {

// Checks that a field list makes ObjectReader and write_fields act like bindings written by hand.
// The same record, Shape, is read through two derived types, one bound by hand and one by the
// list, and outcome() turns either result into a single string that one table can check. Colour
// and Point bring their own read and write functions, which the toolkit finds through their
// namespace. The other tests cover bindings added after a list, empty optionals and members that
// hold a raw Value.
enum class Colour { red, dark_blue };
// Must stay in the order of the enumerators: to_string uses the enumerator as an index here, and
// the reader casts the index it found back to a Colour.
constexpr std::array<std::string_view, 2> colour_names = {"red", "darkBlue"};
std::string_view to_string(Colour colour) { return colour_names[static_cast<std::size_t>(colour)]; }
[[nodiscard]] Status read_json(Node node, Colour& out) {
  auto index = read_unit_variant(node, colour_names);
  // The variant reader's error is passed on as it is, and `out` keeps its old value.
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Colour>(*index);
  return {};
}

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The order counts twice: it is the order of the written keys and that of the elements in array
// form, where [3,4] means x 3 and y 4.
constexpr auto point_fields = std::tuple{required("x", &Point::x), required("y", &Point::y)};

[[nodiscard]] Status read_json(Node node, Point& out) {
  return ObjectReader(node, "struct Point").fields(out, point_fields).accept_array_form().read();
}
// field_json picks this overload for each element of Shape::points, ahead of its other rules.
nlohmann::ordered_json to_json(const Point& point) { return write_fields(point, point_fields); }

// The members cover different branches of field_json: enumeration, vector, map, and plain values
// left to nlohmann. The default values are what remains when an optional key is absent.
struct Shape {
  std::string id;
  std::string label;
  Colour colour = Colour::red;
  std::vector<Point> points;
  std::optional<std::string> note;
  std::optional<std::map<std::string, std::string>> tags;
  std::uint16_t weight = 0;
  friend bool operator==(const Shape&, const Shape&) = default;
};

// The order of this list decides the written key order, which missing field is reported first and
// how the unknown-field message lists the names.
constexpr auto shape_fields = std::tuple{
    required("id", &Shape::id),         optional("label", &Shape::label), required("colour", &Shape::colour),
    optional("points", &Shape::points), optional("note", &Shape::note),   optional("tags", &Shape::tags),
    optional("weight", &Shape::weight),
};

// The same record bound by hand: what the field list must answer like, message for message.
struct HandShape : Shape {};
// Repeats the keys, their order and their required or optional state from shape_fields without
// using it, so a change to that list needs the same change here.
[[nodiscard]] Status read_json(Node node, HandShape& out) {
  return ObjectReader(node, "struct Shape")
      .required("id", out.id)
      .optional("label", out.label)
      .required("colour", out.colour)
      .optional("points", out.points)
      .optional("note", out.note)
      .optional("tags", out.tags)
      .optional("weight", out.weight)
      .refuse_unknown()
      .read();
}

// A type of its own, so that read_text finds this reader and not the one for HandShape. The cast
// gives `fields` the record type that the member pointers in the list belong to.
struct ListedShape : Shape {};
[[nodiscard]] Status read_json(Node node, ListedShape& out) {
  return ObjectReader(node, "struct Shape").fields(static_cast<Shape&>(out), shape_fields).refuse_unknown().read();
}

// Gives the record written back as JSON when reading succeeds, else the error text with its
// position, so successes and failures fit in the same table.
template <class T>
std::string outcome(std::string_view text) {
  Result<T> read = read_text<T>(text);
  if (!read) return read.error().text();
  return write(write_fields(static_cast<const Shape&>(*read), shape_fields));
}

TEST(FieldList, ReadsAsTheHandBoundReader) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view expected;
  };
  // Missing fields are reported at the closing brace, where it is certain they will not come:
  // column 13 for {"label":"x"}. There both id and colour are absent, and id is named because it
  // is first in the list. A repeated key is reported at the end of its second occurrence, column
  // 29. Null is fine for `note`, a std::optional, but not for `label`, which may be absent yet
  // must be a string when given.
  const Case cases[] = {
      {"least", R"({"id":"s","colour":"red"})", R"({"id":"s","label":"","colour":"red","points":[],"weight":0})"},
      {"every key",
       R"({"weight":3,"tags":{"b":"2","a":"1"},"note":"n","points":[{"x":1,"y":-2},[3,4]],"colour":{"darkBlue":null},"label":"L","id":"s"})",
       R"({"id":"s","label":"L","colour":"darkBlue","points":[{"x":1,"y":-2},{"x":3,"y":4}],"note":"n","tags":{"a":"1","b":"2"},"weight":3})"},
      {"null optional text", R"({"id":"s","colour":"red","note":null})",
       R"({"id":"s","label":"","colour":"red","points":[],"weight":0})"},
      {"first missing in list order", R"({"label":"x"})", "missing field `id` at line 1 column 13"},
      {"later required missing", R"({"id":"s"})", "missing field `colour` at line 1 column 10"},
      {"twice", R"({"id":"s","colour":"red","id":"t"})", "duplicate field `id` at line 1 column 29"},
      {"unknown lists the keys in list order", R"({"id":"s","shade":1})",
       "unknown field `shade`, expected one of `id`, `label`, `colour`, `points`, `note`, `tags`, `weight` at line 1 "
       "column 17"},
      {"unknown variant", R"({"id":"s","colour":"blue"})",
       "unknown variant `blue`, expected `red` or `darkBlue` at line 1 column 25"},
      {"nested missing", R"({"id":"s","colour":"red","points":[{"x":1}]})", "missing field `y` at line 1 column 42"},
      {"nested short array", R"({"id":"s","colour":"red","points":[[1]]})",
       "invalid length 1, expected struct Point with 2 elements at line 1 column 38"},
      {"out of range", R"({"id":"s","colour":"red","weight":70000})",
       "invalid value: integer `70000`, expected u16 at line 1 column 39"},
      {"null label", R"({"id":"s","colour":"red","label":null})",
       "invalid type: null, expected a string at line 1 column 37"},
      {"not an object", R"(["s"])", "invalid type: sequence, expected struct Shape at line 1 column 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both readers are held to the same literal text, so they cannot drift together unnoticed.
    EXPECT_EQ(outcome<HandShape>(c.text), c.expected);
    EXPECT_EQ(outcome<ListedShape>(c.text), c.expected);
  }
}

TEST(FieldList, BindingsAfterTheListFollowIt) {
  struct Tagged {
    Point at;
    std::string extra;
  };
  Tagged out;
  auto document = parse(R"({"x":1,"y":2,"z":"three"})");
  ASSERT_TRUE(document);
  // The list fills the inner Point while "z" goes to the outer record, though all three keys lie
  // in one JSON object. Since "z" is bound before read() runs, refuse_unknown accepts it.
  Status read = ObjectReader(root_node(*document), "struct Tagged")
                    .fields(out.at, point_fields)
                    .required("z", out.extra)
                    .refuse_unknown()
                    .read();
  ASSERT_TRUE(read);
  EXPECT_EQ(out.at, (Point{1, 2}));
  EXPECT_EQ(out.extra, "three");
  auto missing = parse(R"({"x":1,"y":2})");
  ASSERT_TRUE(missing);
  // With x and y present, the field bound after the list is the one reported, at the closing brace
  // in column 13.
  Status refused =
      ObjectReader(root_node(*missing), "struct Tagged").fields(out.at, point_fields).required("z", out.extra).read();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "missing field `z` at line 1 column 13");
}

TEST(FieldList, AbsentOptionalsAreLeftOutOrNull) {
  // `note` holds nothing and is left out, whereas `tags` holds an empty map and is written as {}.
  // Empty text and an empty vector are written as well, as they are not optionals.
  Shape shape{.id = "s", .label = "", .colour = Colour::dark_blue, .points = {}, .note = std::nullopt,
              .tags = std::map<std::string, std::string>{}, .weight = 1};
  EXPECT_EQ(write(write_fields(shape, shape_fields)),
            R"({"id":"s","label":"","colour":"darkBlue","points":[],"tags":{},"weight":1})");
  // Now both optionals hold nothing, and Absent::null writes each as null at its place in the
  // list.
  shape.tags.reset();
  EXPECT_EQ(write(write_fields(shape, shape_fields, Absent::null)),
            R"({"id":"s","label":"","colour":"darkBlue","points":[],"note":null,"tags":null,"weight":1})");
}

TEST(FieldList, ReadValuesAreWrittenAsRead) {
  struct Holder {
    Value value;
  };
  constexpr auto holder_fields = std::tuple{required("value", &Holder::value)};
  auto document = parse(R"({"value":{"b":1.5,"a":[true,null,"t"]}})");
  ASSERT_TRUE(document);
  Holder holder;
  ASSERT_TRUE(ObjectReader(root_node(*document), "struct Holder").fields(holder, holder_fields).read());
  // The inner object keeps "b" before "a", because a Value is written through the ordered
  // conversion; the sorted one would swap them.
  EXPECT_EQ(write(write_fields(holder, holder_fields)), R"({"value":{"b":1.5,"a":[true,null,"t"]}})");
}

}  // namespace
}  // namespace mq::util::json::fields_testing
