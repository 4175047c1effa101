// One line of a task-list file: its reading rules and the composing of the lines the writers append.
#pragma once

#include "tasks/model.h"

#include "util/json_value.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::tasks {

// The four readings of `priority` on a line; none of them makes the line unreadable.
enum class PriorityReading { absent, remove, set, invalid };

// A readable line. Optional members are absent when the key is missing or null. Texts are views:
// into the line itself, or into storage of the reader that gave the entry, and valid as long as
// both are.
struct Entry {
  std::string_view op;
  std::optional<std::string_view> text;
  std::optional<std::string_view> description;
  std::optional<std::uint64_t> id;
  std::optional<bool> done;
  // A string that names no state leaves this empty and the line readable.
  std::optional<TaskState> state;
  std::optional<std::string_view> by;
  std::optional<std::string_view> at;
  std::optional<std::string_view> project;
  std::optional<std::vector<std::string_view>> identifiers;
  std::optional<std::string_view> development;
  PriorityReading priority_reading = PriorityReading::absent;
  TaskPriority priority = TaskPriority::low;  // meaningful only for PriorityReading::set
};

// An entry read by the strict reader, with the parsed text its views point into.
struct StrictEntry {
  util::json::Document document;
  Entry entry;
};

// Reads one trimmed line as an entry. None when the line is unreadable: not exactly one JSON
// object, no string `op`, a known key twice, or a known key of the wrong type.
[[nodiscard]] std::optional<StrictEntry> read_entry(std::string_view line);

// Reads one trimmed line of valid UTF-8 as an entry without building a tree, for the plain lines
// that make up almost every file: string, unsigned, boolean and null values, and arrays of
// strings. None when the line holds anything else or breaks a reading rule; `read_entry` then
// decides. Decoded escapes go to `scratch`, which the entry's views may point into.
[[nodiscard]] std::optional<Entry> read_plain_entry(std::string_view line, std::string& scratch);

// The compact text of a line: keys in ascending byte order, characters outside ASCII as they
// are, invalid UTF-8 replaced so that composing never fails.
[[nodiscard]] std::string compose_line(const nlohmann::json& entry);

}  // namespace mq::tasks
