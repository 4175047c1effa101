// Tests of the typed JSON readers: value messages, records, enumerations and the array form.
#include "util/json_convert.h"
#include "util/json_read.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mq::util::json::testing {
namespace {

// Pins the exact messages and positions the typed readers give, and the values they fill in. Two
// sample records, Repo and SizeArg, join the generic readers through their own read_json
// overloads, which chain field rules on an ObjectReader and end in read(). The tables feed them
// JSON text or in-memory nlohmann values; text errors end in a line and column, in-memory errors
// do not. Small helpers turn each outcome into one string, so a row is an input beside its
// expected text. Later tests cover enumerations by name, the array form, unknown keys and a record
// read in two passes.
struct Repo {
  std::string id;
  std::string name;
  bool exists = false;
  std::vector<std::string> domains;
  // A missing key and an explicit null are both accepted for this field, while null for the plain
  // string `id` is a type error.
  std::optional<std::string> remote;
  std::uint32_t projection = 0;
};

// `id` is the one key that must be present; a missing optional key leaves the member's initial
// value, so `name` stays "" and `projection` stays 0. The label passed to ObjectReader is what
// messages print after "expected" when the value is not an object.
[[nodiscard]] Status read_json(Node node, Repo& out) {
  return ObjectReader(node, "struct Repo")
      .required("id", out.id)
      .optional("name", out.name)
      .optional("exists", out.exists)
      .optional("domains", out.domains)
      .optional("remote", out.remote)
      .optional("projection", out.projection)
      .read();
}

struct SizeArg {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
};

// accept_array_form() lets an array stand for the object, its elements matched to the fields in
// the order of the required() calls: [80,24] gives cols 80 and rows 24. Swapping the two calls
// would swap the meaning of such arrays.
[[nodiscard]] Status read_json(Node node, SizeArg& out) {
  return ObjectReader(node, "struct SizeArg")
      .required("cols", out.cols)
      .required("rows", out.rows)
      .accept_array_form()
      .read();
}

// Reads `text` as T and gives the full error text, or "" on success.
template <class T>
std::string text_error(std::string_view text) {
  Result<T> result = read_text<T>(text);
  return result ? std::string() : result.error().text();
}

// In-memory counterpart of text_error: "" on success, otherwise the message, which carries no
// position.
template <class T>
std::string memory_error(const nlohmann::ordered_json& value) {
  Result<T> result = read_in_memory<T>(value);
  return result ? std::string() : result.error().text();
}

TEST(JsonRead, RecordMessagesFromText) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view error;
  };
  // Columns count the bytes consumed when the fault is known. A wrong scalar is reported at its
  // last byte: in {"id":5} six bytes precede the 5, so column 7. A wrong container is reported
  // before its opening byte, so [1] gives column 0. A duplicate is reported just after the
  // repeated key, and a missing field at the closing brace, since the key could still appear until
  // then.
  const Case cases[] = {
      {"missing required field at the closing brace", R"({"name":"x"})", "missing field `id` at line 1 column 12"},
      {"missing field over lines", "{\n  \"name\": \"x\"\n}", "missing field `id` at line 3 column 1"},
      {"duplicate known field", R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {"duplicate optional field first null", R"({"id":"a","remote":null,"remote":"x"})",
       "duplicate field `remote` at line 1 column 32"},
      {"number for a string", R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {"null for a string", R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {"string for a boolean", R"({"id":"a","exists":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 25"},
      {"object for a list, at its start", R"({"id":"a","domains": {}})",
       "invalid type: map, expected a sequence at line 1 column 21"},
      {"wrong element in a list", R"({"id":"a","domains":["x",1]})",
       "invalid type: integer `1`, expected a string at line 1 column 26"},
      {"above u32", R"({"id":"a","projection":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 33"},
      {"negative u32", R"({"id":"a","projection":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 25"},
      {"fraction for u32", R"({"id":"a","projection":1.0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 26"},
      {"string for the record", R"("x")", "invalid type: string \"x\", expected struct Repo at line 1 column 3"},
      {"list for the record", R"([1])", "invalid type: sequence, expected struct Repo at line 1 column 0"},
      {"syntax error wins", R"({"id":"a",})", "trailing comma at line 1 column 11"},
      {"first fault in text order", R"({"exists":1,"id":"a","id":"b"})",
       "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {"unknown keys skipped, repeated or not", R"({"id":"a","other":[1,{"x":2}],"other":3})", ""},
      {"null optional", R"({"id":"a","remote":null})", ""},
  };
  for (const Case& c : cases) {
    // The rows share one expectation, so the trace is what names the failing row. EXPECT_EQ lets
    // the remaining rows run after a mismatch.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_error<Repo>(c.text), c.error);
  }
}

// A streaming reader stops at the first fault in the text, whether of syntax or of content.
TEST(JsonRead, FirstFaultInTextOrderWins) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view error;
  };
  // Each row holds a content fault, a syntax fault or a cut, and the earliest that can be decided
  // wins. {"name":"x"} is complete at byte 12, so the missing `id` comes ahead of the stray x;
  // without the closing brace the same text is a cut object at column 11. A container of the wrong
  // type is refused at its opening, before the fault inside it is reached.
  const Case cases[] = {
      {"missing field before trailing characters", R"({"name":"x"} x)", "missing field `id` at line 1 column 12"},
      {"wrong field before a cut", R"({"exists":1,"id":)", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {"duplicate before a cut", R"({"id":"a","id":"b")", "duplicate field `id` at line 1 column 14"},
      {"wrong value right at the end", R"({"id":5)", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {"cut object cannot miss fields yet", R"({"name":"x")", "EOF while parsing an object at line 1 column 11"},
      {"cut list element", R"({"id":"a","domains":["x",)", "EOF while parsing a value at line 1 column 25"},
      {"cut literal", R"({"id":"a","exists":tru})", "expected ident at line 1 column 23"},
      {"container of the wrong type seen before its fault", R"({"id":{"a":})",
       "invalid type: map, expected a string at line 1 column 6"},
      {"bad escape in a known string", R"({"id":"\q"})", "invalid escape at line 1 column 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_error<Repo>(c.text), c.error);
  }
  // The same rule inside a list: the element closes at byte 13, one later than alone because of
  // the bracket, and its missing `id` is reported ahead of the unfinished list.
  EXPECT_EQ(text_error<std::vector<Repo>>(R"([{"name":"x"}, )"), "missing field `id` at line 1 column 13");
}

TEST(JsonRead, RecordFieldsAreFilled) {
  // The keys stand in another order than the rules in read_json, and `name` is left out to show
  // that its default survives.
  Result<Repo> repo = read_text<Repo>(R"({"domains":["d"],"id":"a","exists":true,"remote":"o","projection":7})");
  // ASSERT ends the test here on failure, because the checks below dereference the result.
  ASSERT_TRUE(repo.has_value()) << repo.error().text();
  EXPECT_EQ(repo->id, "a");
  EXPECT_EQ(repo->name, "");
  EXPECT_TRUE(repo->exists);
  EXPECT_EQ(repo->domains, std::vector<std::string>{"d"});
  EXPECT_EQ(repo->remote, "o");
  EXPECT_EQ(repo->projection, 7u);
}

TEST(JsonRead, RecordMessagesFromMemoryHaveNoPosition) {
  struct Case {
    std::string_view name;
    nlohmann::ordered_json value;
    std::string_view error;
  };
  // nlohmann turns a braced list into an object when every element is a pair starting with a
  // string, so {{"id", 5}} is {"id":5}. In the ordering row `name` stands first and is wrong too,
  // but `exists` sorts before `id` and `name`, so its fault is the one reported.
  const Case cases[] = {
      {"missing field", nlohmann::ordered_json::object(), "missing field `id`"},
      {"wrong type", {{"id", 5}}, "invalid type: integer `5`, expected a string"},
      // Keys are visited in ascending byte order, whatever order the object holds them in.
      {"first wrong key in key order", {{"name", 5}, {"id", "a"}, {"exists", "x"}},
       "invalid type: string \"x\", expected a boolean"},
      {"not an object", "x", "invalid type: string \"x\", expected struct Repo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memory_error<Repo>(c.value), c.error);
  }
}

TEST(JsonRead, ScalarMessages) {
  struct Case {
    std::string_view name;
    nlohmann::ordered_json value;
    std::string_view error;
  };
  const Case u16_cases[] = {
      {"in range", 65535, ""},
      {"above range", 70000, "invalid value: integer `70000`, expected u16"},
      {"negative", -1, "invalid value: integer `-1`, expected u16"},
      {"string", "x", "invalid type: string \"x\", expected u16"},
      {"string with escapes", "a\"b\\\n\x1b\xC3\xA9", "invalid type: string \"a\\\"b\\\\\\n\\u{1b}\xC3\xA9\", expected u16"},
      {"fraction", 1.5, "invalid type: floating point `1.5`, expected u16"},
      {"whole float", 2.0, "invalid type: floating point `2.0`, expected u16"},
      {"large float", 1e20, "invalid type: floating point `100000000000000000000.0`, expected u16"},
      {"small float", 1e-7, "invalid type: floating point `0.0000001`, expected u16"},
      {"boolean", true, "invalid type: boolean `true`, expected u16"},
      {"null", nullptr, "invalid type: null, expected u16"},
      {"list", nlohmann::ordered_json::array(), "invalid type: sequence, expected u16"},
      {"map", nlohmann::ordered_json::object(), "invalid type: map, expected u16"},
  };
  for (const Case& c : u16_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memory_error<std::uint16_t>(c.value), c.error);
  }
  // Both values lie one step outside their type: 9223372036854775808 is 2^63, one above the
  // largest i64, and -2147483649 is one below the smallest i32. The explicit 64-bit types fix the
  // integer kind nlohmann stores.
  const Case other_cases[] = {
      {"i64 above range", std::uint64_t{9223372036854775808u}, "invalid value: integer `9223372036854775808`, expected i64"},
      {"i32 below range", std::int64_t{-2147483649}, "invalid value: integer `-2147483649`, expected i32"},
  };
  // These rows are checked one by one because the target type is a template argument and differs
  // per row.
  EXPECT_EQ(memory_error<std::int64_t>(other_cases[0].value), other_cases[0].error);
  EXPECT_EQ(memory_error<std::int32_t>(other_cases[1].value), other_cases[1].error);
  EXPECT_EQ(memory_error<std::string>(7), "invalid type: integer `7`, expected a string");
  EXPECT_EQ(memory_error<double>("1"), "invalid type: string \"1\", expected f64");
  EXPECT_EQ(memory_error<std::vector<int>>("1"), "invalid type: string \"1\", expected a sequence");
  using IntMap = std::map<std::string, int>;
  // The alias keeps the comma of the map's template arguments out of the macro call, where the
  // preprocessor would split at it.
  EXPECT_EQ(memory_error<IntMap>(1), "invalid type: integer `1`, expected a map");
}

TEST(JsonRead, NumbersConvertWhereTheyFit) {
  // A double accepts both integer kinds: "3" is held as unsigned and "-3" as signed.
  EXPECT_EQ(read_text<double>("3").value(), 3.0);
  EXPECT_EQ(read_text<double>("-3").value(), -3.0);
  EXPECT_EQ(read_text<std::int64_t>("-9223372036854775808").value(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(read_text<std::uint64_t>("18446744073709551615").value(), std::numeric_limits<std::uint64_t>::max());
  // "-0" is held as a floating-point number to keep its sign, so an integer target refuses it as a
  // type, not as a range, error.
  EXPECT_EQ(text_error<std::int32_t>("-0"), "invalid type: floating point `-0.0`, expected i32 at line 1 column 2");
}

TEST(JsonRead, DeepInMemoryValuesAreRefusedWithoutRecursing) {
  nlohmann::ordered_json deep = nlohmann::ordered_json::array();
  // Adds 100000 levels around the first array, moving the inner value each time instead of copying
  // the growing tree. array() is spelled out so that each one-element list becomes a further
  // level.
  for (int i = 0; i < 100000; ++i) deep = nlohmann::ordered_json::array({std::move(deep)});
  // The refusal must come back as an ordinary error; a reader that recursed once per level could
  // exhaust the stack on this input.
  EXPECT_EQ(memory_error<Value>(deep), "recursion limit exceeded");
  nlohmann::ordered_json fine = nlohmann::ordered_json::array();
  // The starting array is level 1 and the loop runs 126 times, which gives 127 levels, a depth
  // that must still be read. The nesting_depth check below pins that count, so an off-by-one here
  // would show.
  for (int i = 1; i < 127; ++i) fine = nlohmann::ordered_json::array({std::move(fine)});
  EXPECT_EQ(nesting_depth(fine), 127u);
  EXPECT_EQ(memory_error<Value>(fine), "");
}

TEST(JsonRead, NestedContainersReachRecordReaders) {
  using Nested = std::map<std::string, std::vector<std::optional<Repo>>>;
  // The type nests map, vector, optional and Repo, so the Repo reader is reached through three
  // generic ones. The null element stops at the optional and leaves it empty.
  Result<Nested> nested = read_text<Nested>(R"({"a":[null,{"id":"x"}],"b":[]})");
  ASSERT_TRUE(nested.has_value()) << nested.error().text();
  ASSERT_EQ(nested->at("a").size(), 2u);
  EXPECT_FALSE(nested->at("a")[0].has_value());
  EXPECT_EQ(nested->at("a")[1]->id, "x");
  // An empty object is not null, so it does enter the Repo reader and lacks `id`; its closing
  // brace is byte 8.
  EXPECT_EQ(text_error<Nested>(R"({"a":[{}]})"), "missing field `id` at line 1 column 8");
}

TEST(JsonRead, MapKeepsLaterValueOfRepeatedKey) {
  // Unlike a record, where a repeated known key is an error, a map takes the later value: `b` is
  // first "1" and ends as "3".
  Result<std::map<std::string, std::string>> map = read_text<std::map<std::string, std::string>>(
      R"({"b":"1","a":"2","b":"3"})");
  ASSERT_TRUE(map.has_value());
  // The extra parentheses shield the commas of the map type and its initialiser from the macro.
  EXPECT_EQ(*map, (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
}

// A name's place in the list is the index the reader returns, so `folders` gives 1 and reordering
// changes results. The length picks the wording of the unknown-variant message: one name stands
// alone, two are joined by "or", and longer lists follow "one of".
constexpr std::array<std::string_view, 2> view_names{"flat", "folders"};
constexpr std::array<std::string_view, 5> via_names{"manual", "thread_prompt", "specify", "automatic", "user"};

// Gives the index in decimal on success and otherwise the message, be it from parsing or from the
// reader, so one outcome column serves both.
std::string variant_error(std::string_view text, std::span<const std::string_view> names) {
  Result<Document> document = parse(text);
  if (!document) return document.error().text();
  Result<std::size_t> index = read_unit_variant(root_node(*document), names);
  return index ? std::to_string(*index) : index.error().text();
}

// The value is first converted to the reader's own tree, and the Node is made from that tree
// without a Document, so there are no lines to report a position from.
std::string variant_error(const nlohmann::ordered_json& value, std::span<const std::string_view> names) {
  Value tree = from_nlohmann(value);
  Result<std::size_t> index = read_unit_variant(Node(tree), names);
  return index ? std::to_string(*index) : index.error().text();
}

TEST(JsonRead, UnitVariants) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view outcome;  // the index, or the message
  };
  // A variant may be a string or an object whose single key is the name and whose value is null.
  // The name is checked as soon as it is read, hence column 6 for "tree" and 7 inside an object.
  // With two keys the fault stands at column 12, after the first null and before the comma.
  const Case text_cases[] = {
      {"known name", R"("folders")", "1"},
      {"unknown name, two choices", R"("tree")", "unknown variant `tree`, expected `flat` or `folders` at line 1 column 6"},
      {"case counts", R"("Flat")", "unknown variant `Flat`, expected `flat` or `folders` at line 1 column 6"},
      {"single-key object", R"({"flat": null})", "0"},
      {"single-key object, unknown", R"({"tree": null})",
       "unknown variant `tree`, expected `flat` or `folders` at line 1 column 7"},
      {"single-key object, value not null", R"({"flat": 1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
      {"empty object", R"({})", "expected value at line 1 column 2"},
      {"two keys", R"({"flat":null,"folders":null})", "expected value at line 1 column 12"},
      {"number", R"(5)", "expected value at line 1 column 1"},
  };
  for (const Case& c : text_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(variant_error(c.text, view_names), c.outcome);
  }
  struct MemoryCase {
    std::string_view name;
    nlohmann::ordered_json value;
    std::string_view outcome;
  };
  // The same shapes are accepted as from text, but several refusals are worded differently: an
  // empty or two-key object is "expected map with a single key" here and "expected value" there.
  const MemoryCase memory_cases[] = {
      {"known name", "user", "4"},
      {"five choices", "x",
       "unknown variant `x`, expected one of `manual`, `thread_prompt`, `specify`, `automatic`, `user`"},
      {"single-key object", {{"specify", nullptr}}, "2"},
      {"single-key object, value not null", {{"user", 5}}, "invalid type: integer `5`, expected unit variant"},
      {"empty object", nlohmann::ordered_json::object(), "invalid value: map, expected map with a single key"},
      {"two keys", {{"user", nullptr}, {"manual", nullptr}}, "invalid value: map, expected map with a single key"},
      {"number", 5, "invalid type: integer `5`, expected string or map"},
  };
  for (const MemoryCase& c : memory_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(variant_error(c.value, via_names), c.outcome);
  }
  constexpr std::array<std::string_view, 1> one{"user"};
  // The explicit ordered_json selects the in-memory overload; a bare "x" converts to either
  // parameter type.
  EXPECT_EQ(variant_error(nlohmann::ordered_json("x"), one), "unknown variant `x`, expected `user`");
}

TEST(JsonRead, ArrayForm) {
  struct Case {
    std::string_view name;
    nlohmann::ordered_json value;
    std::string_view error;
  };
  // Elements are read in order and each is checked before the length is judged: {"x"} fails on its
  // type although it is also too short, and {1, -1} fails on the -1. An array that ends early
  // names the expected count; surplus elements get a message of their own.
  const Case memory_cases[] = {
      {"empty", nlohmann::ordered_json::array(), "invalid length 0, expected struct SizeArg with 2 elements"},
      {"first field wrong", {"x"}, "invalid type: string \"x\", expected u16"},
      {"one element", {1}, "invalid length 1, expected struct SizeArg with 2 elements"},
      {"second field wrong", {1, -1}, "invalid value: integer `-1`, expected u16"},
      {"three elements", {1, 2, 3}, "invalid length 3, expected fewer elements in array"},
      {"two elements", {1, 2}, ""},
      {"object form", {{"rows", 2}, {"cols", 1}}, ""},
      {"neither", true, "invalid type: boolean `true`, expected struct SizeArg"},
  };
  for (const Case& c : memory_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memory_error<SizeArg>(c.value), c.error);
  }
  // From text the surplus element is reported as trailing characters, at the 3, which is byte 8.
  EXPECT_EQ(text_error<SizeArg>("[1, 2, 3]"), "trailing characters at line 1 column 8");
  EXPECT_EQ(text_error<SizeArg>("[1]"), "invalid length 1, expected struct SizeArg with 2 elements at line 1 column 3");
  Result<SizeArg> size = read_text<SizeArg>("[80,24]");
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->cols, 80);
  EXPECT_EQ(size->rows, 24);
}

TEST(JsonRead, UnknownKeysRefusedOrCollected) {
  std::string id;
  Result<Document> document = parse(R"({"id":"a","zz":1})");
  ASSERT_TRUE(document.has_value());
  // ignore() makes a key known without reading its value, so `name` is listed among the expected
  // keys while `zz` is refused, just after its closing quotation mark at byte 14.
  Status refused = ObjectReader(root_node(*document), "struct X").required("id", id).ignore("name").refuse_unknown().read();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "unknown field `zz`, expected `id` or `name` at line 1 column 14");

  std::map<std::string, Value> extra;
  Result<Document> repeated = parse(R"({"z":1,"id":"a","y":[true],"z":2})");
  ASSERT_TRUE(repeated.has_value());
  Status collected = ObjectReader(root_node(*repeated), "struct X")
                         .required("id", id)
                         .on_unknown([&](std::string_view key, Node value) {
                           // The callback runs for each unknown member, repeats included.
                           // insert_or_assign makes the later one win, so `z` ends as 2; a plain
                           // insert would keep 1.
                           extra.insert_or_assign(std::string(key), value.value());
                           return Status{};
                         })
                         .read();
  ASSERT_TRUE(collected.has_value());
  // Three unknown members, but `z` occurs twice, so two entries remain.
  ASSERT_EQ(extra.size(), 2u);
  EXPECT_EQ(*extra.at("z").if_unsigned(), 2u);
  EXPECT_EQ(extra.at("y").kind(), Kind::array);
}

TEST(JsonRead, TaggedRecordInTwoPasses) {
  // A record whose `kind` may stand anywhere among its keys: the tag first, then its variant.
  constexpr std::array<std::string_view, 3> kinds{"none", "cwd", "id"};
  auto read_resume = [&](std::string_view text) -> std::string {
    Result<Document> document = parse(text);
    if (!document) return document.error().text();
    Node node = root_node(*document);
    std::size_t kind = 0;
    // The first pass has a rule for `kind` alone and skips the other keys, so the tag is known
    // wherever it stands. It also catches a missing or repeated `kind`, before any variant field
    // is looked at.
    Status tag = ObjectReader(node, "struct ResumeStrategy")
                     .required_with("kind",
                                    [&](Node n) -> Status {
                                      Result<std::size_t> index = read_variant_name(n, kinds);
                                      if (!index) return std::unexpected(index.error());
                                      kind = *index;
                                      return {};
                                    })
                     .read();
    if (!tag) return tag.error().text();
    std::vector<std::string> args;
    // The second pass walks the same node again, now with the fields of the chosen variant; `kind`
    // is declared as known but not read again.
    ObjectReader fields(node, "struct ResumeStrategy");
    fields.ignore("kind");
    // Index 2 is "id" in `kinds`, so this test depends on the order of that list.
    if (kind == 2) fields.required("args", args);
    Status status = fields.read();
    return status ? std::string(kinds[kind]) : status.error().text();
  };
  // `args` comes before the tag here, the case a single pass could not interpret when it meets the
  // key.
  EXPECT_EQ(read_resume(R"({"args":[],"kind":"id"})"), "id");
  EXPECT_EQ(read_resume(R"({"kind":"Id"})"), "unknown variant `Id`, expected one of `none`, `cwd`, `id` at line 1 column 12");
  EXPECT_EQ(read_resume(R"({"kind":"id"})"), "missing field `args` at line 1 column 13");
  // The first `kind` is valid by itself; the repeat is still refused, just after the second key at
  // byte 20.
  EXPECT_EQ(read_resume(R"({"kind":"cwd","kind":"id"})"), "duplicate field `kind` at line 1 column 20");
  EXPECT_EQ(read_resume(R"({})"), "missing field `kind` at line 1 column 2");
}

}  // namespace
}  // namespace mq::util::json::testing
