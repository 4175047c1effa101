// Typed readers over JSON values: records and command arguments with exact, positioned messages.
//
// A record reader is a function `Status read_json(Node, MyRecord&)` in the record's namespace; the
// readers here find it by argument-dependent lookup, for fields, list elements and map values:
//
//   Status read_json(json::Node node, Project& out) {
//     return json::ObjectReader(node, "struct Project")
//         .required("id", out.id)            // missing: "missing field `id`"
//         .optional("name", out.name)        // absent: keeps the default; null: invalid type
//         .optional("remote", out.remote)    // std::optional: absent or null gives nullopt
//         .read();
//   }
//   json::Result<Project> p = json::read_text<Project>(text);   // or read_value<Project>(node)
//
// Command arguments are in-memory values: read them with read_in_memory, or parse the request
// text with parse() and read its values through Node(value) without a line index; either way
// their messages carry no position and object keys are visited in ascending byte order.
//
// Messages follow one family: "invalid type: string \"x\", expected u16", "invalid value: integer
// `70000`, expected u16", "missing field `id`", "duplicate field `id`", "unknown field `x`, expected
// `a` or `b`", "unknown variant `x`, expected one of `a`, `b`, `c`", "invalid length 1, expected
// struct SizeArg with 2 elements". A value parsed from text adds " at line L column C" (see
// Error::text); an in-memory value (command arguments) adds nothing. Nothing throws; the readers
// hold no state, so any thread may use them on values it can read.
#pragma once

#include "util/json_convert.h"
#include "util/json_error.h"
#include "util/json_parse.h"
#include "util/json_value.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace mq::util::json {

// A value under reading and the line index of the text it came from (none for in-memory values).
// Cheap to copy; the value and the index must outlive it.
class Node {
 public:
  explicit Node(const Value& value, const LineIndex* lines = nullptr) : m_value(&value), m_lines(lines) {}

  [[nodiscard]] const Value& value() const { return *m_value; }
  [[nodiscard]] Kind kind() const { return m_value->kind(); }
  [[nodiscard]] bool from_text() const { return m_lines != nullptr; }
  // A value inside this one (an element or a member's value), with the same origin.
  [[nodiscard]] Node child(const Value& inner) const { return Node(inner, m_lines); }

  // An error positioned at a byte offset of the text (no position for in-memory values).
  [[nodiscard]] Error error_at(std::size_t offset, std::string message) const;
  // Just after the value: where scalars and closed containers report.
  [[nodiscard]] Error error_at_end(std::string message) const;
  // Where the value starts: where a container of the wrong type is reported.
  [[nodiscard]] Error error_at_begin(std::string message) const;

 private:
  const Value* m_value;
  const LineIndex* m_lines;
};

[[nodiscard]] inline Node root_node(const Document& document) { return Node(document.root(), &document.lines()); }

// --- Messages anchored where the reading family puts them ---------------------------------------
// "invalid type: {what}, expected {expected}": after a scalar, at the start of an array or object.
[[nodiscard]] Error invalid_type(Node node, std::string_view expected);
// "invalid value: {what}, expected {expected}", after the value.
[[nodiscard]] Error invalid_value(Node node, std::string_view expected);
// "invalid length {length}, expected {expected}", after the array.
[[nodiscard]] Error invalid_length(Node node, std::size_t length, std::string_view expected);
// "missing field `{name}`", after the object.
[[nodiscard]] Error missing_field(Node object, std::string_view name);
// "duplicate field `{key}`", just after the key of `object`'s member number `member`.
[[nodiscard]] Error duplicate_field(Node object, std::size_t member);
// "unknown field `{key}`, expected …" ("there are no fields" when `fields` is empty), after the key.
[[nodiscard]] Error unknown_field(Node object, std::size_t member, std::span<const std::string_view> fields);
// "unknown variant `{name}`, expected …" ("there are no variants" when empty), after the string.
[[nodiscard]] Error unknown_variant(Node string_node, std::span<const std::string_view> variants);

// --- Values ------------------------------------------------------------------------------------
[[nodiscard]] Status read_json(Node node, std::string& out);   // expected "a string"
[[nodiscard]] Status read_json(Node node, bool& out);          // expected "a boolean"
[[nodiscard]] Status read_json(Node node, double& out);        // any number; expected "f64"
[[nodiscard]] Status read_json(Node node, Value& out);         // any value, copied
// Whole numbers only; out of range is an invalid value, a fraction an invalid type. Expected
// "u8" … "u64", "i8" … "i64".
[[nodiscard]] Status read_integer(Node node, std::uint64_t& out, std::uint64_t max, std::string_view expected);
[[nodiscard]] Status read_integer(Node node, std::int64_t& out, std::int64_t min, std::int64_t max,
                                  std::string_view expected);

template <std::integral T>
  requires(!std::same_as<T, bool>)
[[nodiscard]] Status read_json(Node node, T& out) {
  constexpr std::string_view name = [] {
    constexpr bool is_signed = std::is_signed_v<T>;
    switch (sizeof(T)) {
      case 1: return is_signed ? std::string_view("i8") : std::string_view("u8");
      case 2: return is_signed ? std::string_view("i16") : std::string_view("u16");
      case 4: return is_signed ? std::string_view("i32") : std::string_view("u32");
      default: return is_signed ? std::string_view("i64") : std::string_view("u64");
    }
  }();
  if constexpr (std::is_signed_v<T>) {
    std::int64_t wide = 0;
    Status status = read_integer(node, wide, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), name);
    if (status) out = static_cast<T>(wide);
    return status;
  } else {
    std::uint64_t wide = 0;
    Status status = read_integer(node, wide, std::numeric_limits<T>::max(), name);
    if (status) out = static_cast<T>(wide);
    return status;
  }
}

// null gives nullopt; anything else is read as T.
template <class T>
[[nodiscard]] Status read_json(Node node, std::optional<T>& out) {
  if (node.value().is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  Status status = read_json(node, inner);
  if (status) out = std::move(inner);
  return status;
}

// An array, element by element; expected "a sequence".
template <class T>
[[nodiscard]] Status read_json(Node node, std::vector<T>& out) {
  const Array* array = node.value().if_array();
  if (array == nullptr) return std::unexpected(invalid_type(node, "a sequence"));
  std::vector<T> result;
  result.reserve(array->size());
  for (const Value& element : *array) {
    T item{};
    if (Status status = read_json(node.child(element), item); !status) return status;
    result.push_back(std::move(item));
  }
  out = std::move(result);
  return {};
}

// An object as a map; a key given twice keeps its later value. Expected "a map".
template <class T, class Compare>
[[nodiscard]] Status read_json(Node node, std::map<std::string, T, Compare>& out) {
  const Object* object = node.value().if_object();
  if (object == nullptr) return std::unexpected(invalid_type(node, "a map"));
  std::map<std::string, T, Compare> result;
  for (const Member& member : *object) {
    T item{};
    if (Status status = read_json(node.child(member.value), item); !status) return status;
    result.insert_or_assign(member.key, std::move(item));
  }
  out = std::move(result);
  return {};
}

// --- Enumerations ------------------------------------------------------------------------------
// A variant named by a string: its index in `variants` (exact comparison), or "unknown variant".
// A value that is not a string: "invalid type: …, expected variant identifier".
[[nodiscard]] Result<std::size_t> read_variant_name(Node node, std::span<const std::string_view> variants);

// A value of an enumeration without data: the string "name", or the object {"name": null}.
// Failures, as the reading family words them: an unknown name is "unknown variant"; an object
// without exactly one key is "invalid value: map, expected map with a single key" in memory and a
// syntax-style "expected value" in text; a key's value other than null is "invalid type: …,
// expected unit variant" (memory) or "…, expected unit" (text); any other value is "invalid type:
// …, expected string or map" (memory) or "expected value" (text).
[[nodiscard]] Result<std::size_t> read_unit_variant(Node node, std::span<const std::string_view> variants);

// --- Records -----------------------------------------------------------------------------------
// Whether a record's key must be present (a field list's entries say it; see json_fields.h).
enum class Need { required, optional };

// Reads one object into bound fields. Members are visited in the order of the text (in memory: in
// ascending byte order of the keys, as command arguments are); a bound key met twice fails with
// "duplicate field" at its second occurrence (in memory the later value wins); a bound key's
// value is read as soon as it is met; unknown keys are skipped unless refused or collected. When
// the object ends, the first missing required field in binding order fails. Bindings keep
// references: the reader must not outlive the fields it fills. Build, then call read() once.
class ObjectReader {
 public:
  using FieldReader = std::function<Status(Node)>;
  using UnknownReader = std::function<Status(std::string_view key, Node value)>;

  // `expecting` names the record in type errors and array-form lengths ("struct Project").
  ObjectReader(Node node, std::string_view expecting) : m_node(node), m_expecting(expecting) {}

  template <class T>
  ObjectReader& required(std::string_view key, T& out) {
    return bind(key, Presence::required, [&out](Node n) { return read_json(n, out); });
  }
  // Absent: `out` keeps what it holds (std::optional: stays as it is, so start it empty).
  template <class T>
  ObjectReader& optional(std::string_view key, T& out) {
    return bind(key, Presence::optional, [&out](Node n) { return read_json(n, out); });
  }
  // A custom reading of one key's value; called only when the key is present.
  ObjectReader& required_with(std::string_view key, FieldReader read) {
    return bind(key, Presence::required, std::move(read));
  }
  ObjectReader& optional_with(std::string_view key, FieldReader read) {
    return bind(key, Presence::optional, std::move(read));
  }
  // Binds a record's field list (json_fields.h) to the members of `out`, in list order; more
  // bindings may follow, after the list's.
  template <class Record, class... Fields>
  ObjectReader& fields(Record& out, const std::tuple<Fields...>& list) {
    std::apply(
        [&](const auto&... field) {
          (bind(field.key, field.need == Need::required ? Presence::required : Presence::optional,
                [&member = out.*(field.member)](Node n) { return read_json(n, member); }),
           ...);
        },
        list);
    return *this;
  }
  // A known key whose value is not looked at (still refused when given twice).
  ObjectReader& ignore(std::string_view key) {
    return bind(key, Presence::optional, [](Node) { return Status{}; });
  }
  // Unknown keys fail with "unknown field `k`, expected …" listing the bound keys.
  ObjectReader& refuse_unknown() {
    m_refuse_unknown = true;
    return *this;
  }
  // Unknown keys go to `collect`, every occurrence in visiting order.
  ObjectReader& on_unknown(UnknownReader collect) {
    m_on_unknown = std::move(collect);
    return *this;
  }
  // Also take the record as an array of its fields in binding order: an array that stops before
  // a required field fails with "invalid length {n}, expected {expecting} with {N} elements";
  // later optional fields keep their defaults; extra elements fail ("trailing characters" in
  // text, "invalid length {n}, expected fewer elements in array" in memory).
  ObjectReader& accept_array_form() {
    m_accept_array = true;
    return *this;
  }

  [[nodiscard]] Status read();

 private:
  enum class Presence { required, optional };
  struct Binding {
    std::string_view key;
    Presence presence;
    FieldReader read;
  };
  ObjectReader& bind(std::string_view key, Presence presence, FieldReader read) {
    m_bindings.push_back(Binding{key, presence, std::move(read)});
    return *this;
  }
  [[nodiscard]] Status read_object(const Object& object);
  [[nodiscard]] Status read_array(const Array& array);

  Node m_node;
  std::string_view m_expecting;
  std::vector<Binding> m_bindings;
  bool m_refuse_unknown = false;
  bool m_accept_array = false;
  UnknownReader m_on_unknown;
};

// --- Whole readings ----------------------------------------------------------------------------
template <class T>
[[nodiscard]] Result<T> read_value(Node node) {
  T out{};
  if (Status status = read_json(node, out); !status) return std::unexpected(std::move(status.error()));
  return out;
}

// Reads an in-memory value (a command's arguments) as T: messages carry no position, object keys
// are visited in ascending byte order, a repeated key cannot occur. Nesting deeper than the
// parser allows fails with "recursion limit exceeded".
template <class T, class Json>
[[nodiscard]] Result<T> read_in_memory(const Json& value) {
  if (nesting_depth(value) > max_nesting_depth) {
    return std::unexpected(Error{.message = "recursion limit exceeded", .position = std::nullopt});
  }
  Value tree = from_nlohmann(value);
  return read_value<T>(Node(tree));
}

// Of a reading fault and a syntax fault of the same text, the one a streaming reader meets
// first: the reading fault when it stands at or before the syntax fault.
[[nodiscard]] Error first_in_text(const Error* reading, Error syntax);

// Parses `text` (duplicate keys kept for the record readers to judge) and reads it as T. Faults
// are reported in text order: a wrong field before a syntax fault, trailing characters included,
// is the one reported.
template <class T>
[[nodiscard]] Result<T> read_text(std::string_view text) {
  PartialParse parsed = parse_partial(text);
  Result<T> read = read_value<T>(root_node(parsed.document));
  if (!parsed.error) return read;
  return std::unexpected(first_in_text(read ? nullptr : &read.error(), std::move(*parsed.error)));
}

}  // namespace mq::util::json
