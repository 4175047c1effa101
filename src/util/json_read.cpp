// Typed readers over JSON values: scalars, enumerations and the record mapper, with positioned messages.
#include "util/json_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

namespace mq::util::json {

// The other message builders end up here, so this is the one place that decides whether an error
// carries a position. Without a line index the offset is ignored, which lets callers pass offsets
// of in-memory values freely.
Error Node::error_at(std::size_t offset, std::string message) const {
  Error error{.message = std::move(message), .position = std::nullopt};
  if (m_lines != nullptr) error.position = m_lines->position_of(offset);
  return error;
}

Error Node::error_at_end(std::string message) const {
  return error_at(m_value->end_offset(), std::move(message));
}

Error Node::error_at_begin(std::string message) const {
  return error_at(m_value->begin_offset(), std::move(message));
}

namespace {

// Decides which end of a value invalid_type reports: the start for arrays and objects, the end for
// everything else.
bool is_container(const Value& value) {
  return value.kind() == Kind::array || value.kind() == Kind::object;
}

// The caller must pass a node that holds an object and an index below its size; neither is checked
// here. The reference points into that object and is valid only as long as it is.
const Member& member_at(Node object, std::size_t member) { return (*object.value().if_object())[member]; }

}  // namespace

Error invalid_type(Node node, std::string_view expected) {
  std::string message = fmt::format("invalid type: {}, expected {}", describe_unexpected(node.value()), expected);
  // A container of the wrong type is refused before it is entered; a scalar once it is read.
  if (is_container(node.value())) return node.error_at_begin(std::move(message));
  return node.error_at_end(std::move(message));
}

Error invalid_value(Node node, std::string_view expected) {
  return node.error_at_end(fmt::format("invalid value: {}, expected {}", describe_unexpected(node.value()), expected));
}

Error invalid_length(Node node, std::size_t length, std::string_view expected) {
  return node.error_at_end(fmt::format("invalid length {}, expected {}", length, expected));
}

Error missing_field(Node object, std::string_view name) {
  return object.error_at_end(fmt::format("missing field `{}`", name));
}

Error duplicate_field(Node object, std::size_t member) {
  const Member& m = member_at(object, member);
  // The member's own key_end is used because the object's end would not show which occurrence was
  // repeated.
  return object.error_at(m.key_end, fmt::format("duplicate field `{}`", m.key));
}

Error unknown_field(Node object, std::size_t member, std::span<const std::string_view> fields) {
  const Member& m = member_at(object, member);
  std::string message = fields.empty()
                            ? fmt::format("unknown field `{}`, there are no fields", m.key)
                            : fmt::format("unknown field `{}`, expected {}", m.key, expected_names(fields));
  return object.error_at(m.key_end, std::move(message));
}

Error unknown_variant(Node string_node, std::span<const std::string_view> variants) {
  const std::string* name = string_node.value().if_string();
  // A node that does not hold a string is shown as an empty name instead of dereferencing null.
  std::string_view shown = name != nullptr ? std::string_view(*name) : std::string_view();
  std::string message = variants.empty()
                            ? fmt::format("unknown variant `{}`, there are no variants", shown)
                            : fmt::format("unknown variant `{}`, expected {}", shown, expected_names(variants));
  return string_node.error_at_end(std::move(message));
}

Status read_json(Node node, std::string& out) {
  const std::string* text = node.value().if_string();
  if (text == nullptr) return std::unexpected(invalid_type(node, "a string"));
  out = *text;
  return {};
}

Status read_json(Node node, bool& out) {
  const bool* b = node.value().if_bool();
  if (b == nullptr) return std::unexpected(invalid_type(node, "a boolean"));
  out = *b;
  return {};
}

Status read_json(Node node, double& out) {
  const Value& v = node.value();
  // A number is held in one of three forms, so each is tried in turn. Integers beyond 2^53 may
  // lose low digits in the conversion: 9007199254740993 has no exact double.
  if (const double* d = v.if_floating()) {
    out = *d;
  } else if (const std::uint64_t* u = v.if_unsigned()) {
    out = static_cast<double>(*u);
  } else if (const std::int64_t* i = v.if_integer()) {
    out = static_cast<double>(*i);
  } else {
    return std::unexpected(invalid_type(node, "f64"));
  }
  return {};
}

Status read_json(Node node, Value& out) {
  out = node.value();
  return {};
}

Status read_integer(Node node, std::uint64_t& out, std::uint64_t max, std::string_view expected) {
  const Value& v = node.value();
  if (const std::uint64_t* u = v.if_unsigned()) {
    // For a u16 the limit is 65535, so 70000 fails here, and out keeps its former value because it
    // is assigned only after the check.
    if (*u > max) return std::unexpected(invalid_value(node, expected));
    out = *u;
    return {};
  }
  if (const std::int64_t* i = v.if_integer()) {
    // The sign is tested before the cast: -1 cast to unsigned becomes 18446744073709551615, which
    // would pass when max is the u64 limit.
    if (*i < 0 || static_cast<std::uint64_t>(*i) > max) return std::unexpected(invalid_value(node, expected));
    out = static_cast<std::uint64_t>(*i);
    return {};
  }
  // A number held as floating point matches neither branch, so 1.5 is reported as a wrong type and
  // not as out of range.
  return std::unexpected(invalid_type(node, expected));
}

Status read_integer(Node node, std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) {
  const Value& v = node.value();
  if (const std::uint64_t* u = v.if_unsigned()) {
    // The limit is widened to unsigned, not the value narrowed to signed: 18446744073709551615
    // narrowed would be -1 and slip under max. This needs a max that is not negative. min is not
    // tested, since the integer template passes a min below zero.
    if (*u > static_cast<std::uint64_t>(max)) return std::unexpected(invalid_value(node, expected));
    out = static_cast<std::int64_t>(*u);
    return {};
  }
  if (const std::int64_t* i = v.if_integer()) {
    if (*i < min || *i > max) return std::unexpected(invalid_value(node, expected));
    out = *i;
    return {};
  }
  return std::unexpected(invalid_type(node, expected));
}

namespace {

// Exact, case-sensitive search; if a name is listed twice, the index of the first is returned.
std::optional<std::size_t> find_name(std::span<const std::string_view> names, std::string_view name) {
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<std::size_t>(it - names.begin());
}

// The node must already be known to hold an object, as read_unit_variant ensures, because the
// pointer is dereferenced unchecked.
Result<std::size_t> unit_variant_from_text(Node node, std::span<const std::string_view> variants) {
  const Object& object = *node.value().if_object();
  // The text form is read as it streams by: a name must come first, then its null, then '}'.
  if (object.empty()) return std::unexpected(node.error_at_end("expected value"));
  const Member& only = object.front();
  std::optional<std::size_t> index = find_name(variants, only.key);
  if (!index) {
    // The key is wrapped in a string value so that unknown_variant can print it. Both offsets are
    // set to the key's end, which puts the error just after the key. The node only points at this
    // local, so the error must be built before it goes out of scope.
    Value name(only.key);
    name.set_offsets(only.key_end, only.key_end);
    return std::unexpected(unknown_variant(node.child(name), variants));
  }
  Node inner = node.child(only.value);
  // Checked before the member count, so {"a": 1, "b": null} with a known "a" complains about the 1
  // and not about the second key.
  if (!only.value.is_null()) return std::unexpected(invalid_type(inner, "unit"));
  if (object.size() > 1) return std::unexpected(node.error_at(only.value.end_offset(), "expected value"));
  return *index;
}

Result<std::size_t> unit_variant_from_memory(Node node, std::span<const std::string_view> variants) {
  const Object& object = *node.value().if_object();
  // The count comes first here, unlike in the text form: two keys fail as a whole even when the
  // first name is unknown.
  if (object.size() != 1) return std::unexpected(invalid_value(node, "map with a single key"));
  const Member& only = object.front();
  std::optional<std::size_t> index = find_name(variants, only.key);
  if (!index) return std::unexpected(unknown_variant(node.child(Value(only.key)), variants));
  if (!only.value.is_null()) return std::unexpected(invalid_type(node.child(only.value), "unit variant"));
  return *index;
}

}  // namespace

Result<std::size_t> read_variant_name(Node node, std::span<const std::string_view> variants) {
  const std::string* name = node.value().if_string();
  if (name == nullptr) return std::unexpected(invalid_type(node, "variant identifier"));
  std::optional<std::size_t> index = find_name(variants, *name);
  if (!index) return std::unexpected(unknown_variant(node, variants));
  return *index;
}

Result<std::size_t> read_unit_variant(Node node, std::span<const std::string_view> variants) {
  const Value& v = node.value();
  if (v.kind() == Kind::string) return read_variant_name(node, variants);
  if (v.kind() == Kind::object) {
    return node.from_text() ? unit_variant_from_text(node, variants) : unit_variant_from_memory(node, variants);
  }
  // The error stands one byte past the value's first byte: a value starting at offset 10 is
  // reported at offset 11.
  if (node.from_text()) return std::unexpected(node.error_at(v.begin_offset() + 1, "expected value"));
  return std::unexpected(invalid_type(node, "string or map"));
}

Error first_in_text(const Error* reading, Error syntax) {
  // Without two positions there is no order to compare, so the syntax error wins.
  if (reading == nullptr || !reading->position || !syntax.position) return syntax;
  const Position& a = *reading->position;
  const Position& b = *syntax.position;
  bool earlier = a.line < b.line || (a.line == b.line && a.column <= b.column);
  return earlier ? *reading : syntax;
}

Status ObjectReader::read() {
  const Value& v = m_node.value();
  if (const Object* object = v.if_object()) return read_object(*object);
  if (const Array* array = v.if_array(); array != nullptr && m_accept_array) return read_array(*array);
  return std::unexpected(invalid_type(m_node, m_expecting));
}

Status ObjectReader::read_object(const Object& object) {
  // Indexes are sorted instead of members, so each one still addresses the original object when an
  // error builder looks the member up.
  std::vector<std::size_t> order(object.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // In-memory objects are visited in key order, the order a sorted map would hand them over.
  if (!m_node.from_text()) {
    // Stability matters for repeated keys: equal keys keep their stored order, so the later value
    // is read last and wins.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return object[a].key < object[b].key; });
  }
  // One flag per binding, serving both the duplicate check and the search for missing fields.
  std::vector<bool> seen(m_bindings.size(), false);
  for (std::size_t index : order) {
    const Member& member = object[index];
    // The first binding with the key is taken, so a key should be bound only once; a second
    // binding would never be marked as seen.
    auto binding = std::find_if(m_bindings.begin(), m_bindings.end(),
                                [&](const Binding& b) { return b.key == member.key; });
    if (binding == m_bindings.end()) {
      // Refusal is tested before the collector, so with both set the collector is never called.
      if (m_refuse_unknown) {
        std::vector<std::string_view> keys;
        for (const Binding& b : m_bindings) keys.push_back(b.key);
        return std::unexpected(unknown_field(m_node, index, keys));
      }
      if (m_on_unknown) {
        if (Status status = m_on_unknown(member.key, m_node.child(member.value)); !status) return status;
      }
      continue;
    }
    auto slot = static_cast<std::size_t>(binding - m_bindings.begin());
    // Tested before the value is read, so a repeated key in text fails even if its value is
    // malformed for the field, and the field keeps the first value.
    if (seen[slot] && m_node.from_text()) return std::unexpected(duplicate_field(m_node, index));
    seen[slot] = true;
    // Fields read before a failure stay changed; nothing is rolled back.
    if (Status status = binding->read(m_node.child(member.value)); !status) return status;
  }
  // Runs only after every member was read, so a wrong value is reported ahead of a missing field.
  for (std::size_t slot = 0; slot < m_bindings.size(); ++slot) {
    if (!seen[slot] && m_bindings[slot].presence == Presence::required) {
      return std::unexpected(missing_field(m_node, m_bindings[slot].key));
    }
  }
  return {};
}

Status ObjectReader::read_array(const Array& array) {
  std::size_t fields = m_bindings.size();
  for (std::size_t slot = 0; slot < fields; ++slot) {
    if (slot >= array.size()) {
      // The loop goes on rather than stopping, because a required field may still follow an
      // optional one.
      if (m_bindings[slot].presence == Presence::optional) continue;
      std::string expected =
          fmt::format("{} with {} element{}", m_expecting, fields, fields == 1 ? "" : "s");
      // The length given is the slot that found no element. With two required fields and a
      // one-element array, slot 0 is read and slot 1 fails with "invalid length 1".
      return std::unexpected(invalid_length(m_node, slot, expected));
    }
    if (Status status = m_bindings[slot].read(m_node.child(array[slot])); !status) return status;
  }
  // Surplus is judged after the bound fields are read, so a wrong field wins. For the text [1,2,3]
  // and two fields, the third element starts at offset 5 and the error stands at 6; in memory the
  // length reported is 3.
  if (array.size() > fields) {
    if (m_node.from_text()) {
      return std::unexpected(m_node.error_at(array[fields].begin_offset() + 1, "trailing characters"));
    }
    return std::unexpected(invalid_length(m_node, array.size(), "fewer elements in array"));
  }
  return {};
}

}  // namespace mq::util::json
