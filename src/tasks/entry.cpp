// Reads task-list lines through the shared strict JSON reader and composes the lines the writers
// append.
#include "tasks/entry.h"

#include "tasks/entry_keys.h"
#include "util/json.h"

namespace mq::tasks {

namespace {

using util::json::Kind;
using util::json::Value;

void read_priority(Entry& entry, const Value& value) {
  if (value.is_null()) {
    entry.priority_reading = PriorityReading::remove;
    return;
  }
  const std::string* name = value.if_string();
  const auto priority = name ? priority_named(*name) : std::nullopt;
  entry.priority_reading = priority ? PriorityReading::set : PriorityReading::invalid;
  if (priority) entry.priority = *priority;
}

// False when the value's type makes the whole line unreadable.
bool read_member(Entry& entry, Key key, const Value& value) {
  if (key == Key::priority) {
    read_priority(entry, value);
    return true;
  }
  if (key == Key::op) {
    const std::string* op = value.if_string();
    if (op == nullptr) return false;
    entry.op = *op;
    return true;
  }
  if (value.is_null()) return true;  // null is the same as absent for every other key
  if (auto* member = text_member(entry, key)) {
    const std::string* text = value.if_string();
    if (text == nullptr) return false;
    *member = *text;
    return true;
  }
  switch (key) {
    case Key::id:
      if (const std::uint64_t* id = value.if_unsigned()) entry.id = *id;
      return value.kind() == Kind::unsigned_integer;
    case Key::done:
      if (const bool* done = value.if_bool()) entry.done = *done;
      return value.kind() == Kind::boolean;
    case Key::state:
      // A string that names no state leaves the line readable; any other type does not.
      if (const std::string* name = value.if_string()) entry.state = state_named(*name);
      return value.kind() == Kind::string;
    case Key::identifiers: {
      const util::json::Array* items = value.if_array();
      if (items == nullptr) return false;
      std::vector<std::string_view> identifiers;
      identifiers.reserve(items->size());
      for (const Value& item : *items) {
        const std::string* text = item.if_string();
        if (text == nullptr) return false;
        identifiers.push_back(*text);
      }
      entry.identifiers = std::move(identifiers);
      return true;
    }
    default: return true;
  }
}

}  // namespace

std::optional<StrictEntry> read_entry(std::string_view line) {
  auto document = util::json::parse(line);
  if (!document) return std::nullopt;
  // The entry's views point into the document's values, which stay in place when it moves.
  const util::json::Object* members = document->root().if_object();
  if (members == nullptr) return std::nullopt;
  Entry entry;
  unsigned seen = 0;
  for (const util::json::Member& member : *members) {
    const Key key = key_named(member.key);
    if (key == Key::unknown) continue;  // unknown keys are ignored, also when repeated
    const unsigned bit = key_bit(key);
    if (seen & bit) return std::nullopt;  // a known key twice makes the line unreadable
    seen |= bit;
    if (!read_member(entry, key, member.value)) return std::nullopt;
  }
  if (!(seen & key_bit(Key::op))) return std::nullopt;
  return StrictEntry{.document = std::move(*document), .entry = entry};
}

std::string compose_line(const nlohmann::json& entry) {
  return util::json::write(entry);
}

}  // namespace mq::tasks
