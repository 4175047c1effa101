// One line of a task-list file: its reading rules and the composing of the lines the writers append.
#pragma once

#include "tasks/model.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::tasks {

// The four readings of `priority` on a line; none of them makes the line unreadable.
enum class PriorityReading { absent, remove, set, invalid };

// A readable line. Optional members are absent when the key is missing or null.
struct Entry {
  std::string op;
  std::optional<std::string> text;
  std::optional<std::string> description;
  std::optional<std::uint64_t> id;
  std::optional<bool> done;
  // A string that names no state leaves this empty and the line readable.
  std::optional<TaskState> state;
  std::optional<std::string> by;
  std::optional<std::string> at;
  std::optional<std::string> project;
  std::optional<std::vector<std::string>> identifiers;
  std::optional<std::string> development;
  PriorityReading priority_reading = PriorityReading::absent;
  TaskPriority priority = TaskPriority::low;  // meaningful only for PriorityReading::set
};

// Reads one trimmed line as an entry. None when the line is unreadable: not exactly one JSON
// object, no string `op`, a known key twice, or a known key of the wrong type.
[[nodiscard]] std::optional<Entry> read_entry(std::string_view line);

// The compact text of a line: keys in ascending byte order, characters outside ASCII as they
// are, invalid UTF-8 replaced so that composing never fails.
[[nodiscard]] std::string compose_line(const nlohmann::json& entry);

}  // namespace mq::tasks
