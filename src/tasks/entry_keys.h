// The known keys of a task-list line, shared by the strict and the plain line readers.
#pragma once

#include "tasks/entry.h"

#include <optional>
#include <string_view>

namespace mq::tasks {

enum class Key { op, text, description, id, done, state, by, at, project, identifiers, development,
                 priority, unknown };

// Exact match of a decoded key; `unknown` for any other. Told apart by length first: every line
// names several keys, and this runs for each of them.
[[nodiscard]] inline Key key_named(std::string_view name) {
  switch (name.size()) {
    case 2:
      if (name == "op") return Key::op;
      if (name == "id") return Key::id;
      if (name == "by") return Key::by;
      if (name == "at") return Key::at;
      return Key::unknown;
    case 4:
      if (name == "text") return Key::text;
      if (name == "done") return Key::done;
      return Key::unknown;
    case 5: return name == "state" ? Key::state : Key::unknown;
    case 7: return name == "project" ? Key::project : Key::unknown;
    case 8: return name == "priority" ? Key::priority : Key::unknown;
    case 11:
      if (name == "description") return Key::description;
      if (name == "identifiers") return Key::identifiers;
      if (name == "development") return Key::development;
      return Key::unknown;
    default: return Key::unknown;
  }
}

// The member of `entry` that a text-valued key fills; nullptr for the other keys.
[[nodiscard]] inline std::optional<std::string_view>* text_member(Entry& entry, Key key) {
  switch (key) {
    case Key::text: return &entry.text;
    case Key::description: return &entry.description;
    case Key::by: return &entry.by;
    case Key::at: return &entry.at;
    case Key::project: return &entry.project;
    case Key::development: return &entry.development;
    default: return nullptr;
  }
}

// A key's place in a set of the keys a line has named so far.
[[nodiscard]] constexpr unsigned key_bit(Key key) { return 1U << static_cast<unsigned>(key); }

}  // namespace mq::tasks
