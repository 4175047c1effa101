// Reads task-list lines with a SAX pass (no document tree: the fold reads every line of every file
// on each load) and composes the lines the writers append.
#include "tasks/entry.h"

#include <cstddef>

namespace mq::tasks {
namespace {

enum class Key { op, text, description, id, done, state, by, at, project, identifiers, development,
                 priority, unknown };

Key key_named(std::string_view name) {
  static constexpr std::pair<std::string_view, Key> keys[] = {
      {"op", Key::op},           {"text", Key::text},
      {"description", Key::description}, {"id", Key::id},
      {"done", Key::done},       {"state", Key::state},
      {"by", Key::by},           {"at", Key::at},
      {"project", Key::project}, {"identifiers", Key::identifiers},
      {"development", Key::development}, {"priority", Key::priority}};
  for (const auto& [text, key] : keys) {
    if (text == name) return key;
  }
  return Key::unknown;
}

std::optional<std::string>* text_member(Entry& entry, Key key) {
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

// Fills an Entry from the events of one JSON value. Returning false stops the parse, which then
// reports the line as unreadable.
class EntryReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit EntryReader(Entry& entry) : m_entry(entry) {}

  [[nodiscard]] bool saw_op() const { return m_seen & bit(Key::op); }

  bool null() override {
    if (skipping()) return true;
    if (m_depth != 1 || m_in_identifiers) return false;
    switch (m_key) {
      case Key::op: return false;
      case Key::priority: m_entry.priority_reading = PriorityReading::remove; return true;
      default: return true;  // null is the same as absent for every other key
    }
  }

  bool boolean(bool value) override {
    if (skipping()) return true;
    if (m_depth != 1 || m_in_identifiers) return false;
    if (m_key == Key::done) {
      m_entry.done = value;
      return true;
    }
    return scalar_of_other_type();
  }

  bool number_integer(number_integer_t) override {
    // Only negative numbers (and "-0") arrive here: never a task id.
    if (skipping()) return true;
    return m_depth == 1 && !m_in_identifiers && scalar_of_other_type();
  }

  bool number_unsigned(number_unsigned_t value) override {
    if (skipping()) return true;
    if (m_depth != 1 || m_in_identifiers) return false;
    if (m_key == Key::id) {
      m_entry.id = value;
      return true;
    }
    return scalar_of_other_type();
  }

  bool number_float(number_float_t, const string_t&) override {
    if (skipping()) return true;
    return m_depth == 1 && !m_in_identifiers && scalar_of_other_type();
  }

  bool string(string_t& value) override {
    if (skipping()) return true;
    if (m_in_identifiers) {
      m_entry.identifiers->push_back(std::move(value));
      return true;
    }
    if (m_depth != 1) return false;
    if (auto* member = text_member(m_entry, m_key)) {
      *member = std::move(value);
      return true;
    }
    switch (m_key) {
      case Key::op: m_entry.op = std::move(value); return true;
      case Key::state: m_entry.state = state_named(value); return true;
      case Key::priority: {
        auto priority = priority_named(value);
        m_entry.priority_reading = priority ? PriorityReading::set : PriorityReading::invalid;
        if (priority) m_entry.priority = *priority;
        return true;
      }
      case Key::unknown: return true;
      default: return false;
    }
  }

  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(/*is_array=*/false); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(/*is_array=*/true); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (skipping() || m_depth != 1) return true;
    m_key = key_named(name);
    if (m_key == Key::unknown) return true;
    const unsigned mask = bit(m_key);
    if (m_seen & mask) return false;  // a known key twice makes the line unreadable
    m_seen |= mask;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  static unsigned bit(Key key) { return 1U << static_cast<unsigned>(key); }

  [[nodiscard]] bool skipping() const { return m_skip_depth != 0; }

  // A number or boolean under a key that takes another type.
  bool scalar_of_other_type() {
    if (m_key == Key::priority) {
      m_entry.priority_reading = PriorityReading::invalid;
      return true;
    }
    return m_key == Key::unknown;
  }

  bool open(bool is_array) {
    if (skipping()) {
      ++m_skip_depth;
      return true;
    }
    if (m_depth == 0) {
      if (is_array) return false;  // the line must be an object
      m_depth = 1;
      return true;
    }
    if (m_in_identifiers) return false;  // identifiers hold strings only
    if (m_key == Key::identifiers && is_array) {
      m_entry.identifiers.emplace();
      m_in_identifiers = true;
      return true;
    }
    if (m_key == Key::priority) m_entry.priority_reading = PriorityReading::invalid;
    if (m_key != Key::unknown && m_key != Key::priority) return false;
    m_skip_depth = 1;
    return true;
  }

  bool close() {
    if (skipping()) {
      --m_skip_depth;
      return true;
    }
    if (m_in_identifiers) {
      m_in_identifiers = false;
      return true;
    }
    m_depth = 0;
    return true;
  }

  Entry& m_entry;
  int m_depth = 0;
  int m_skip_depth = 0;
  bool m_in_identifiers = false;
  Key m_key = Key::unknown;
  unsigned m_seen = 0;
};

}  // namespace

std::optional<Entry> read_entry(std::string_view line) {
  Entry entry;
  EntryReader reader(entry);
  const bool ok = nlohmann::json::sax_parse(line.begin(), line.end(), &reader,
                                            nlohmann::json::input_format_t::json,
                                            /*strict=*/true, /*ignore_comments=*/false);
  if (!ok || !reader.saw_op()) return std::nullopt;
  return entry;
}

std::string compose_line(const nlohmann::json& entry) {
  return entry.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace mq::tasks
