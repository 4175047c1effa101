// Reads the plain lines of a task list in one pass, without building a JSON tree: a large list is
// almost all such lines, and a tree of every line costs far more than the fold itself.
#include "tasks/entry.h"

#include "tasks/entry_keys.h"
#include "util/utf8.h"

#include <bit>
#include <cstring>
#include <limits>

namespace mq::tasks {
namespace {

// The values a plain line holds; anything else sends the line to the strict reader.
struct Scalar {
  enum class Kind { null, boolean, number, string } kind = Kind::null;
  bool flag = false;
  std::uint64_t number = 0;
  std::string_view text;
};

class Scanner {
 public:
  // `scratch` must hold `line.size()` bytes without growing: decoding never lengthens a string,
  // so the views handed out into it stay valid for the whole line.
  Scanner(std::string_view line, std::string& scratch) : m_line(line), m_scratch(scratch) {}

  // Skips the white space JSON allows between tokens, then takes `c` if it is next.
  bool take(char c) {
    while (m_index < m_line.size() && is_space(m_line[m_index])) ++m_index;
    if (m_index == m_line.size() || m_line[m_index] != c) return false;
    ++m_index;
    return true;
  }

  bool at_end() {
    while (m_index < m_line.size() && is_space(m_line[m_index])) ++m_index;
    return m_index == m_line.size();
  }

  // After white space, a string; none when it is not one or holds what the strict reader must
  // judge (a raw control character, a surrogate escape, an escape cut short).
  std::optional<std::string_view> string() {
    if (!take('"')) return std::nullopt;
    const std::size_t start = m_index;
    m_index = next_special_byte(m_index);
    if (m_index == m_line.size()) return std::nullopt;
    const char c = m_line[m_index];
    if (c == '"') return m_line.substr(start, m_index++ - start);
    if (c == '\\') return decoded(start);
    return std::nullopt;  // a control character
  }

  // After white space, a string, an unsigned whole number, true, false or null.
  std::optional<Scalar> scalar() {
    while (m_index < m_line.size() && is_space(m_line[m_index])) ++m_index;
    if (m_index == m_line.size()) return std::nullopt;
    const char c = m_line[m_index];
    if (c == '"') {
      auto text = string();
      if (!text) return std::nullopt;
      return Scalar{.kind = Scalar::Kind::string, .text = *text};
    }
    if (c >= '0' && c <= '9') return number();
    if (literal("true")) return Scalar{.kind = Scalar::Kind::boolean, .flag = true};
    if (literal("false")) return Scalar{.kind = Scalar::Kind::boolean, .flag = false};
    if (literal("null")) return Scalar{};
    return std::nullopt;
  }

  // After "[", strings up to "]".
  std::optional<std::vector<std::string_view>> strings() {
    std::vector<std::string_view> items;
    if (take(']')) return items;
    do {
      auto item = string();
      if (!item) return std::nullopt;
      items.push_back(*item);
    } while (take(','));
    if (!take(']')) return std::nullopt;
    return items;
  }

 private:
  // Where the first quotation mark, backslash or control character from `at` on stands; the
  // line's size when there is none. Eight bytes at a time: in each word's mask the first flagged
  // byte is exact (a byte borrows only from one that is flagged itself), so it gives the place.
  std::size_t next_special_byte(std::size_t at) const {
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    for (; at + sizeof(std::uint64_t) <= m_line.size(); at += sizeof(std::uint64_t)) {
      std::uint64_t word = 0;
      std::memcpy(&word, m_line.data() + at, sizeof word);
      const std::uint64_t quote = word ^ (ones * '"');
      const std::uint64_t backslash = word ^ (ones * '\\');
      const std::uint64_t flagged = (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                                     ((word - ones * 0x20) & ~word)) &
                                    high;
      if (flagged != 0) return at + static_cast<std::size_t>(std::countr_zero(flagged)) / 8;
    }
    for (; at < m_line.size(); ++at) {
      const auto c = static_cast<unsigned char>(m_line[at]);
      if (c == '"' || c == '\\' || c < 0x20) return at;
    }
    return at;
  }

  // Tokens mostly follow each other without white space: one comparison rules it out.
  static bool is_space(char c) {
    return static_cast<unsigned char>(c) <= ' ' &&
           (c == ' ' || c == '\t' || c == '\r' || c == '\n');
  }

  // The grammar's end of a number is the strict reader's to judge (a fraction, an exponent, a
  // leading zero): the number only counts here when a delimiter follows it.
  std::optional<Scalar> number() {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::size_t start = m_index;
    std::uint64_t value = 0;
    while (m_index < m_line.size() && m_line[m_index] >= '0' && m_line[m_index] <= '9') {
      const auto digit = static_cast<std::uint64_t>(m_line[m_index] - '0');
      if (value > (max - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++m_index;
    }
    if (m_line[start] == '0' && m_index - start > 1) return std::nullopt;
    if (m_index < m_line.size() && !is_delimiter(m_line[m_index])) return std::nullopt;
    return Scalar{.kind = Scalar::Kind::number, .number = value};
  }

  static bool is_delimiter(char c) { return is_space(c) || c == ',' || c == '}' || c == ']'; }

  bool literal(std::string_view word) {
    if (!m_line.substr(m_index).starts_with(word)) return false;
    const std::size_t after = m_index + word.size();
    if (after < m_line.size() && !is_delimiter(m_line[after])) return false;
    m_index = after;
    return true;
  }

  // The rest of a string from its first escape on, decoded into the scratch.
  std::optional<std::string_view> decoded(std::size_t start) {
    const std::size_t begin = m_scratch.size();
    m_scratch.append(m_line.substr(start, m_index - start));
    while (m_index < m_line.size()) {
      const auto c = static_cast<unsigned char>(m_line[m_index++]);
      if (c == '"') return std::string_view(m_scratch).substr(begin);
      if (c < 0x20) return std::nullopt;
      if (c != '\\') {
        m_scratch.push_back(static_cast<char>(c));
        continue;
      }
      if (m_index == m_line.size()) return std::nullopt;
      switch (m_line[m_index++]) {
        case '"': m_scratch.push_back('"'); break;
        case '\\': m_scratch.push_back('\\'); break;
        case '/': m_scratch.push_back('/'); break;
        case 'b': m_scratch.push_back('\b'); break;
        case 'f': m_scratch.push_back('\f'); break;
        case 'n': m_scratch.push_back('\n'); break;
        case 'r': m_scratch.push_back('\r'); break;
        case 't': m_scratch.push_back('\t'); break;
        case 'u': {
          const auto scalar = hex_escape();
          if (!scalar) return std::nullopt;
          util::utf8::append_scalar(m_scratch, *scalar);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Four hex digits naming a character outside the surrogates; pairs are left to the strict reader.
  std::optional<char32_t> hex_escape() {
    if (m_line.size() - m_index < 4) return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = m_line[m_index++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<char32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<char32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<char32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
    return value;
  }

  std::string_view m_line;
  std::string& m_scratch;
  std::size_t m_index = 0;
};

// False when the value does not fit the key, which the strict reader then judges.
bool read_member(Entry& entry, Key key, Scanner& scanner) {
  if (key == Key::identifiers) {
    if (scanner.take('[')) {
      entry.identifiers = scanner.strings();
      return entry.identifiers.has_value();
    }
    const auto value = scanner.scalar();
    return value && value->kind == Scalar::Kind::null;
  }
  const auto value = scanner.scalar();
  if (!value) return false;
  using enum Scalar::Kind;
  if (key == Key::priority) {
    const auto priority = value->kind == string ? priority_named(value->text) : std::nullopt;
    entry.priority_reading = value->kind == null ? PriorityReading::remove
                             : priority          ? PriorityReading::set
                                                 : PriorityReading::invalid;
    if (priority) entry.priority = *priority;
    return true;
  }
  if (key == Key::op) {
    entry.op = value->text;
    return value->kind == string;
  }
  if (key == Key::unknown || value->kind == null) return true;
  if (auto* member = text_member(entry, key)) {
    *member = value->text;
    return value->kind == string;
  }
  switch (key) {
    case Key::id:
      entry.id = value->number;
      return value->kind == number;
    case Key::done:
      entry.done = value->flag;
      return value->kind == boolean;
    case Key::state:
      entry.state = state_named(value->text);
      return value->kind == string;
    default: return false;
  }
}

bool read_object(Scanner& scanner, Entry& entry) {
  if (!scanner.take('{')) return false;
  unsigned seen = 0;
  if (!scanner.take('}')) {
    do {
      const auto name = scanner.string();
      if (!name || !scanner.take(':')) return false;
      const Key key = key_named(*name);
      if (key != Key::unknown) {
        if (seen & key_bit(key)) return false;
        seen |= key_bit(key);
      }
      if (!read_member(entry, key, scanner)) return false;
    } while (scanner.take(','));
    if (!scanner.take('}')) return false;
  }
  return scanner.at_end() && (seen & key_bit(Key::op));
}

}  // namespace

std::optional<Entry> read_plain_entry(std::string_view line, std::string& scratch) {
  scratch.clear();
  scratch.reserve(line.size());
  Scanner scanner(line, scratch);
  // Filled in place and returned as it is: an entry is large, and this runs for every line.
  std::optional<Entry> entry(std::in_place);
  if (!read_object(scanner, *entry)) entry.reset();
  return entry;
}

}  // namespace mq::tasks
