// A record's field list: one table of keys and members that drives both its strict reader and its
// writer, so that the two keep the same keys in the same order.
//
//   constexpr auto spec_ref_fields = std::tuple{
//       json::required("repository", &SpecRef::repository),   // missing: "missing field `repository`"
//       json::optional("commit", &SpecRef::commit),             // absent: the member keeps its default
//   };
//   Status read_json(Node node, SpecRef& out) {
//     return json::ObjectReader(node, "struct SpecRef").fields(out, spec_ref_fields).read();
//   }
//   nlohmann::ordered_json to_json(const SpecRef& ref) { return json::write_fields(ref, spec_ref_fields); }
//
// The reader side is ObjectReader::fields (json_read.h): each entry is bound as `required` or
// `optional` would bind it, so every message of the reading family stays as it is. The writer
// puts every member under its key in list order. A std::optional that holds nothing is left out
// (Absent::omitted) or written as null (Absent::null). A value is written by the first that fits:
// a `to_json(value)` found by argument-dependent lookup, an enumeration's `to_string(value)`, a
// reader's Value as it was read, a vector as an array and a map of text keys as an object (their
// elements by the same rules), else nlohmann's own conversion. Nothing here throws but allocation;
// any thread.
#pragma once

#include "util/json_convert.h"
#include "util/json_read.h"
#include "util/json_value.h"

#include <nlohmann/json.hpp>

#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace mq::util::json {

template <class Record, class T>
struct Field {
  std::string_view key;
  T Record::*member;
  Need need;
};

template <class Record, class T>
constexpr Field<Record, T> required(std::string_view key, T Record::*member) {
  return {key, member, Need::required};
}

template <class Record, class T>
constexpr Field<Record, T> optional(std::string_view key, T Record::*member) {
  return {key, member, Need::optional};
}

// How the writer shows a std::optional member that holds nothing.
enum class Absent { omitted, null };

namespace fields_detail {

template <class T>
inline constexpr bool is_vector = false;
template <class T, class Allocator>
inline constexpr bool is_vector<std::vector<T, Allocator>> = true;

template <class T>
inline constexpr bool is_text_map = false;
template <class T, class Compare, class Allocator>
inline constexpr bool is_text_map<std::map<std::string, T, Compare, Allocator>> = true;

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

}  // namespace fields_detail

// One member's value in its written form (the rules above).
template <class T>
[[nodiscard]] nlohmann::ordered_json field_json(const T& value) {
  if constexpr (requires {
                  { to_json(value) } -> std::convertible_to<nlohmann::ordered_json>;
                }) {
    return to_json(value);
  } else if constexpr (std::is_enum_v<T>) {
    return std::string(to_string(value));
  } else if constexpr (std::same_as<T, Value>) {
    return to_ordered_json(value);
  } else if constexpr (fields_detail::is_vector<T>) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& item : value) out.push_back(field_json(item));
    return out;
  } else if constexpr (fields_detail::is_text_map<T>) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, item] : value) out[key] = field_json(item);
    return out;
  } else {
    return nlohmann::ordered_json(value);
  }
}

// The record as an object: its field list's keys in list order (see above for absent values).
template <class Record, class... Fields>
[[nodiscard]] nlohmann::ordered_json write_fields(const Record& record, const std::tuple<Fields...>& list,
                                                  Absent absent = Absent::omitted) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  auto put = [&](const auto& field) {
    const auto& value = record.*(field.member);
    using Member = std::remove_cvref_t<decltype(value)>;
    if constexpr (fields_detail::is_optional<Member>) {
      if (value) {
        out[std::string(field.key)] = field_json(*value);
      } else if (absent == Absent::null) {
        out[std::string(field.key)] = nullptr;
      }
    } else {
      out[std::string(field.key)] = field_json(value);
    }
  };
  std::apply([&](const auto&... field) { (put(field), ...); }, list);
  return out;
}

}  // namespace mq::util::json
