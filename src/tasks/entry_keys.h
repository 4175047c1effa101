// The known keys of a task-list line, shared by the strict and the plain line readers.
#pragma once

#include "tasks/entry.h"

#include <optional>
#include <string_view>

namespace mq::tasks {

enum class Key { op, text, description, id, done, state, by, at, project, identifiers, development,
                 priority, unknown };

// Exact match of a decoded key; `unknown` for any other.
[[nodiscard]] Key key_named(std::string_view name);

// The member of `entry` that a text-valued key fills; nullptr for the other keys.
[[nodiscard]] std::optional<std::string_view>* text_member(Entry& entry, Key key);

// A key's place in a set of the keys a line has named so far.
[[nodiscard]] constexpr unsigned key_bit(Key key) { return 1U << static_cast<unsigned>(key); }

}  // namespace mq::tasks
