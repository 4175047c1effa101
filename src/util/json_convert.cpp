// Conversions between the reader's value tree and nlohmann JSON values.
#include "util/json_convert.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace mq::util::json {
namespace {

// Copies JSON trees between the reader's Value and nlohmann's ordered or sorted type. Each
// direction is one recursive template, and the public functions at the end pick the nlohmann type.
// Both copies use one level of call stack per level of nesting, while the depth count keeps its
// own list of pending values, so it can measure a value before anything recurses into it.
template <class Json>
Json to_nlohmann(const Value& value) {
  switch (value.kind()) {
    case Kind::null: return Json(nullptr);
    case Kind::boolean: return Json(*value.if_bool());
    case Kind::integer: return Json(*value.if_integer());
    case Kind::unsigned_integer: return Json(*value.if_unsigned());
    case Kind::floating: return Json(*value.if_floating());
    case Kind::string: return Json(*value.if_string());
    case Kind::array: {
      Json out = Json::array();
      for (const Value& element : *value.if_array()) out.push_back(to_nlohmann<Json>(element));
      return out;
    }
    case Kind::object: {
      Json out = Json::object();
      // operator[] keeps a repeated key at its first place and takes the later value.
      for (const Member& member : *value.if_object()) out[member.key] = to_nlohmann<Json>(member.value);
      return out;
    }
  }
  // Reached only when kind() gives a value outside the enumeration, since each case above returns.
  return Json(nullptr);
}

template <class Json>
Value from(const Json& value) {
  using nlohmann::detail::value_t;
  switch (value.type()) {
    case value_t::boolean: return Value(value.template get<bool>());
    case value_t::number_integer: {
      auto i = value.template get<std::int64_t>();
      // A signed 5 becomes an unsigned 5 and -5 stays signed. The cast loses nothing, as a
      // non-negative int64 always fits in uint64.
      if (i >= 0) return Value(static_cast<std::uint64_t>(i));
      return Value(i);
    }
    case value_t::number_unsigned: return Value(value.template get<std::uint64_t>());
    case value_t::number_float: return Value(value.template get<double>());
    // Reads the string by reference, which avoids a temporary copy.
    case value_t::string: return Value(value.template get_ref<const std::string&>());
    case value_t::array: {
      Array out;
      out.reserve(value.size());
      for (const Json& element : value) out.push_back(from(element));
      return Value(std::move(out));
    }
    case value_t::object: {
      Object out;
      out.reserve(value.size());
      for (auto it = value.begin(); it != value.end(); ++it) {
        // Zero stands in for the key's end because the value did not come from text.
        out.push_back(Member{.key = it.key(), .value = from(it.value()), .key_end = 0});
      }
      return Value(std::move(out));
    }
    case value_t::null:
    case value_t::binary:
    case value_t::discarded: break;
  }
  return Value(nullptr);
}

// For [1,[2]] the root is taken at depth 0 and sets 1, the inner array at depth 1 sets 2, and the
// scalars are skipped. An empty array still counts as 1.
template <class Json>
std::size_t depth_of(const Json& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    // Copied rather than bound by reference, because pop_back destroys the entry and emplace_back
    // may move the rest. The pointers inside stay valid, as the tree is not changed.
    auto [value, depth] = pending.back();
    pending.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const Json& inner : *value) pending.emplace_back(&inner, depth + 1);
  }
  return deepest;
}

}  // namespace

std::size_t nesting_depth(const nlohmann::ordered_json& value) { return depth_of(value); }
std::size_t nesting_depth(const nlohmann::json& value) { return depth_of(value); }

nlohmann::ordered_json to_ordered_json(const Value& value) { return to_nlohmann<nlohmann::ordered_json>(value); }
nlohmann::json to_sorted_json(const Value& value) { return to_nlohmann<nlohmann::json>(value); }
Value from_nlohmann(const nlohmann::ordered_json& value) { return from(value); }
Value from_nlohmann(const nlohmann::json& value) { return from(value); }

}  // namespace mq::util::json
