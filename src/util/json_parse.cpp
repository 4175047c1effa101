// Strict JSON text parser: builds the value tree and words syntax errors with their exact positions.
#include "util/json_parse.h"
#include "util/json_parse_huge.h"

#include "util/json_number.h"
#include "util/json_utf8.h"

#include <limits>
#include <optional>
#include <string>

namespace mq::util::json {
namespace {

// Nesting of arrays and objects allowed: a container at depth 128 fails.
constexpr int recursion_limit = 128;
// Stands in for the end offset of a value that a fault cut short. As the largest size_t it
// compares above every real offset in the text.
constexpr std::size_t incomplete_end = std::numeric_limits<std::size_t>::max();

// Where a message is positioned. Most syntax errors are reported either at the parser's current
// offset ("consumed") or one byte further, counting the byte it peeked at ("peeked"); peeking at
// the end of the text stays at the end.
class Parser {
 public:
  // Keeps only a view, so the text must stay alive until run() returns.
  Parser(std::string_view text, ParseOptions options, bool huge_numbers_infinite = false)
      : m_text(text), m_options(options), m_huge_numbers_infinite(huge_numbers_infinite) {}

  // Meant for one call per Parser, since the index, the depth budget and the error are not reset.
  // The trailing check runs only after a good value, so it cannot replace an earlier fault.
  PartialParse run() {
    Value root;
    if (parse_value(root)) {
      skip_whitespace();
      if (m_index < m_text.size()) fail_peeked("trailing characters");
    }
    // The root goes out even after a fault, holding what was read before it. Callers tell the two
    // outcomes apart by whether `error` is set.
    return PartialParse{.document = Document(std::move(root), LineIndex(m_text)), .error = std::move(m_error)};
  }

 private:
  bool at_end() const { return m_index >= m_text.size(); }
  // Needs !at_end(). The cast keeps bytes from 0x80 up positive; as a signed char they would pass
  // for control characters in the `c < 0x20` test of parse_string.
  unsigned char peek() const { return static_cast<unsigned char>(m_text[m_index]); }

  bool fail_at(std::size_t offset, std::string message) {
    m_error = Error{.message = std::move(message), .position = position_in(m_text, offset)};
    return false;
  }
  bool fail_consumed(std::string message) { return fail_at(m_index, std::move(message)); }
  bool fail_peeked(std::string message) {
    // The clamp keeps the position on the text: for "[1" the index is already 2, and the error
    // stays at column 2 instead of moving to 3.
    return fail_at(std::min(m_text.size(), m_index + 1), std::move(message));
  }

  void skip_whitespace() {
    while (!at_end()) {
      unsigned char c = peek();
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
      ++m_index;
    }
  }

  // Recursive step shared by the root, array elements and member values. Leading blanks are
  // skipped before `begin` is taken, so they never belong to the value's range.
  bool parse_value(Value& out) {
    skip_whitespace();
    std::size_t begin = m_index;
    if (at_end()) {
      // This early return bypasses the set_offsets at the bottom, so the missing value is marked
      // incomplete here.
      out.set_offsets(begin, incomplete_end);
      return fail_peeked("EOF while parsing a value");
    }
    bool ok = false;
    switch (peek()) {
      case 'n':
        ++m_index;
        ok = parse_ident("ull");
        // Assigned whether or not the rest of the word matched; the end offset set below tells a
        // cut "nul" from a whole "null".
        out = Value(nullptr);
        break;
      case 't':
        ++m_index;
        ok = parse_ident("rue");
        out = Value(true);
        break;
      case 'f':
        ++m_index;
        ok = parse_ident("alse");
        out = Value(false);
        break;
      case '"': {
        ++m_index;
        std::string text;
        ok = parse_string(text);
        out = Value(std::move(text));
        break;
      }
      case '[':
        ok = parse_array(out);
        break;
      case '{':
        ok = parse_object(out);
        break;
      default:
        // A leading '+' or '.' is not accepted here and ends as "expected value".
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          ok = parse_number(out);
          break;
        }
        ok = fail_peeked("expected value");
        break;
    }
    // A value cut short by a fault ends nowhere: whatever a reader finds there comes after it.
    out.set_offsets(begin, ok ? m_index : incomplete_end);
    return ok;
  }

  bool parse_ident(std::string_view rest) {
    for (char expected : rest) {
      if (at_end()) return fail_consumed("EOF while parsing a value");
      // The byte is consumed before it is compared, so a mismatch is counted in the position:
      // "nulx" fails at column 4, while "nul" runs out at column 3.
      char got = m_text[m_index++];
      if (got != expected) return fail_consumed("expected ident");
    }
    return true;
  }

  bool enter_container() {
    // The budget starts at 128 and is lowered before the test, so the 127th open container leaves
    // 1 and the 128th reaches 0 and fails. The bracket is not yet consumed, which is why the
    // peeked position lands on it.
    if (--m_remaining_depth == 0) return fail_peeked("recursion limit exceeded");
    ++m_index;  // the opening bracket
    return true;
  }

  bool parse_array(Value& out) {
    if (!enter_container()) return false;
    // Built in place so that a fault leaves the elements read so far in the tree.
    out = Value(Array{});
    // Refers to the array inside `out`, so `out` must not be assigned again while the loop runs.
    Array& elements = *out.if_array();
    for (bool first = true;; first = false) {
      skip_whitespace();
      if (at_end()) return fail_peeked("EOF while parsing a list");
      // Tested before the comma rule, so "[]" and "[1]" both close here. A bracket right after a
      // comma is caught further down as a trailing comma.
      if (peek() == ']') break;
      if (!first) {
        if (peek() != ',') return fail_peeked("expected `,` or `]`");
        ++m_index;
        skip_whitespace();
        if (at_end()) return fail_peeked("EOF while parsing a value");
        if (peek() == ']') return fail_peeked("trailing comma");
      }
      // The slot exists before its value is parsed, so a partly read element stays in the tree.
      // The reference passed on stays valid because `elements` grows again only after the nested
      // call returns.
      elements.emplace_back();
      if (!parse_value(elements.back())) return false;
    }
    ++m_index;  // ']'
    // Gives the level back, so siblings do not add up against the limit. Failing paths skip this,
    // as parsing stops there anyway.
    ++m_remaining_depth;
    return true;
  }

  bool parse_object(Value& out) {
    if (!enter_container()) return false;
    out = Value(Object{});
    Object& members = *out.if_object();
    for (bool first = true;; first = false) {
      skip_whitespace();
      if (at_end()) return fail_peeked("EOF while parsing an object");
      if (peek() == '}') break;
      if (!first) {
        if (peek() != ',') return fail_peeked("expected `,` or `}`");
        ++m_index;
        skip_whitespace();
        if (at_end()) return fail_peeked("EOF while parsing a value");
        if (peek() == '}') return fail_peeked("trailing comma");
      }
      if (peek() != '"') return fail_peeked("key must be a string");
      ++m_index;
      // The key is decoded straight into the new member. If a later step fails, the member stays
      // with its key and whatever was read of its value.
      Member& member = members.emplace_back();
      if (!parse_string(member.key)) {
        members.pop_back();  // a cut key names nothing
        return false;
      }
      // Offset just after the key's closing quotation mark, before blanks and the colon.
      member.key_end = m_index;
      // Checked before the colon and the value, so a repeated key is reported ahead of a fault in
      // its own value.
      if (m_options.duplicate_keys == DuplicateKeys::refuse && seen_before(members)) {
        return fail_consumed("duplicate field `" + member.key + "`");
      }
      skip_whitespace();
      if (at_end()) return fail_peeked("EOF while parsing an object");
      if (peek() != ':') return fail_peeked("expected `:`");
      ++m_index;
      if (!parse_value(member.value)) return false;
    }
    ++m_index;  // '}'
    ++m_remaining_depth;
    return true;
  }

  static bool seen_before(const Object& members) {
    const std::string& key = members.back().key;
    for (std::size_t i = 0; i + 1 < members.size(); ++i) {
      if (members[i].key == key) return true;
    }
    return false;
  }

  // After the opening quotation mark; leaves the index after the closing one.
  bool parse_string(std::string& out) {
    // Start of the plain run not yet copied to `out`. Runs are appended whole at a quotation mark
    // or backslash, so a string cut by the end of the text lacks its last run.
    std::size_t start = m_index;
    for (;;) {
      while (!at_end()) {
        unsigned char c = peek();
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++m_index;
      }
      if (at_end()) return fail_at(m_text.size(), "EOF while parsing a string");
      unsigned char c = peek();
      if (c == '"') {
        out.append(m_text.substr(start, m_index - start));
        ++m_index;
        // Checked once on the whole decoded string, so the error stands after the closing
        // quotation mark and not at the bad byte.
        if (!is_valid_utf8(out)) return fail_consumed("invalid unicode code point");
        return true;
      }
      if (c == '\\') {
        out.append(m_text.substr(start, m_index - start));
        ++m_index;
        if (!parse_escape(out)) return false;
        // The next run begins after the escape, whose decoded form is already in `out`.
        start = m_index;
        continue;
      }
      // Consumed first so that the position counts it: a raw line feed puts the error at column 0
      // of the next line.
      ++m_index;
      return fail_consumed("control character (\\u0000-\\u001F) found while parsing a string");
    }
  }

  bool parse_escape(std::string& out) {
    if (at_end()) return fail_consumed("EOF while parsing a string");
    char c = m_text[m_index++];
    switch (c) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': return parse_unicode_escape(out);
      default: return fail_consumed("invalid escape");
    }
  }

  std::optional<std::uint32_t> hex_escape() {
    if (m_text.size() - m_index < 4) {
      m_index = m_text.size();
      fail_consumed("EOF while parsing a string");
      return std::nullopt;
    }
    std::uint32_t n = 0;
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
      char c = m_text[m_index + static_cast<std::size_t>(i)];
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        // The loop goes on, so all four places are consumed before the error is raised and its
        // position does not depend on which one was wrong.
        valid = false;
      }
      n = n * 16 + digit;
    }
    m_index += 4;
    if (!valid) {
      fail_consumed("invalid escape");
      return std::nullopt;
    }
    return n;
  }

  // After "\u". A leading surrogate must be followed by "\u" and a trailing one.
  bool parse_unicode_escape(std::string& out) {
    std::optional<std::uint32_t> first = hex_escape();
    if (!first) return false;
    if (*first >= 0xDC00 && *first <= 0xDFFF) return fail_consumed("lone leading surrogate in hex escape");
    if (*first < 0xD800 || *first > 0xDBFF) {
      append_utf8(out, *first);
      return true;
    }
    for (char expected : {'\\', 'u'}) {
      if (at_end()) return fail_consumed("EOF while parsing a string");
      char got = m_text[m_index++];
      if (got != expected) return fail_consumed("unexpected end of hex escape");
    }
    std::optional<std::uint32_t> second = hex_escape();
    if (!second) return false;
    if (*second < 0xDC00 || *second > 0xDFFF) return fail_consumed("lone leading surrogate in hex escape");
    // Each half carries ten bits. For D83D and DE00, 0x3D << 10 is 0xF400, joined with 0x200 gives
    // 0xF600, and adding 0x10000 gives U+1F600.
    append_utf8(out, (((*first - 0xD800) << 10) | (*second - 0xDC00)) + 0x10000);
    return true;
  }

  bool is_digit_at(std::size_t i) const { return i < m_text.size() && m_text[i] >= '0' && m_text[i] <= '9'; }

  // Scans the number's grammar with the reading family's error positions, then converts it.
  bool parse_number(Value& out) {
    std::size_t begin = m_index;
    bool negative = peek() == '-';
    if (negative) ++m_index;
    if (at_end()) return fail_consumed("EOF while parsing a value");
    char first = m_text[m_index++];
    std::uint64_t significand = 0;
    bool overflowed = false;
    if (first == '0') {
      if (is_digit_at(m_index)) return fail_peeked("invalid number");
    } else if (first >= '1' && first <= '9') {
      significand = static_cast<std::uint64_t>(first - '0');
      while (is_digit_at(m_index)) {
        auto digit = static_cast<std::uint64_t>(m_text[m_index] - '0');
        // Tests before multiplying, so nothing wraps. With 1844674407370955161 read so far, a
        // digit 5 still fits the 64-bit maximum and a 6 does not. After overflow the significand
        // stays frozen and non-zero.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflowed = true;
        if (!overflowed) significand = significand * 10 + digit;
        ++m_index;
      }
    } else {
      return fail_consumed("invalid number");
    }
    // An integer too long for 64 bits is converted from its text like a decimal.
    bool is_float = overflowed;
    bool exponent_overflow = false;
    if (!at_end() && peek() == '.') {
      is_float = true;
      ++m_index;
      if (!is_digit_at(m_index)) {
        return fail_peeked(at_end() ? "EOF while parsing a value" : "invalid number");
      }
      while (is_digit_at(m_index)) {
        if (m_text[m_index] != '0') significand = 1;  // only "is it zero" matters from here on
        ++m_index;
      }
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      ++m_index;
      bool positive_exponent = true;
      if (!at_end() && (peek() == '+' || peek() == '-')) {
        positive_exponent = peek() == '+';
        ++m_index;
      }
      if (at_end()) return fail_consumed("EOF while parsing a value");
      char c = m_text[m_index++];
      if (c < '0' || c > '9') return fail_consumed("invalid number");
      std::int64_t exponent = c - '0';
      while (is_digit_at(m_index)) {
        ++m_index;
        // The index moves first so that an error counts this digit. The limit check after each
        // step keeps `exponent` far below the 64-bit range.
        exponent = exponent * 10 + (m_text[m_index - 1] - '0');
        if (exponent > std::numeric_limits<std::int32_t>::max()) {
          // A zero significand or a negative exponent cannot be too large; those cases fall
          // through to a signed zero.
          if (significand != 0 && positive_exponent) {
            if (!m_huge_numbers_infinite) return fail_consumed("number out of range");
            while (is_digit_at(m_index)) ++m_index;
            return out_of_range(negative, out);
          }
          exponent_overflow = true;
          while (is_digit_at(m_index)) ++m_index;
          break;
        }
      }
    }
    if (!is_float) {
      out = integer_value(negative, significand);
      return true;
    }
    if (exponent_overflow) {
      out = Value(negative ? -0.0 : 0.0);
      return true;
    }
    return convert_float(begin, out);
  }

  bool convert_float(std::size_t begin, Value& out) {
    // Converts the original text, sign included, because the significand kept by the scan may be
    // frozen or replaced by 1.
    std::optional<double> value = decimal_to_double(m_text.substr(begin, m_index - begin));
    if (!value) return out_of_range(m_text[begin] == '-', out);
    out = Value(*value);
    return true;
  }

  // Both ways of being too large end here in lenient mode: the early exit from the exponent loop
  // and a failed conversion.
  bool out_of_range(bool negative, Value& out) {
    if (!m_huge_numbers_infinite) return fail_consumed("number out of range");
    const double infinite = std::numeric_limits<double>::infinity();
    out = Value(negative ? -infinite : infinite);
    return true;
  }

  std::string_view m_text;
  ParseOptions m_options;
  bool m_huge_numbers_infinite = false;
  // Next unread byte; it only moves forward and never passes the end of the text.
  std::size_t m_index = 0;
  int m_remaining_depth = recursion_limit;
  // Set at most once, since every caller returns as soon as a step fails.
  std::optional<Error> m_error;
};

}  // namespace

PartialParse parse_partial(std::string_view text, ParseOptions options) {
  return Parser(text, options).run();
}

Result<Document> parse(std::string_view text, ParseOptions options) {
  PartialParse parsed = Parser(text, options).run();
  if (parsed.error) return std::unexpected(std::move(*parsed.error));
  // The explicit move is needed: a member of a local is not moved implicitly on return.
  return std::move(parsed.document);
}

Result<Document> parse_with_huge_numbers(std::string_view text) {
  PartialParse parsed = Parser(text, ParseOptions{}, true).run();
  if (parsed.error) return std::unexpected(std::move(*parsed.error));
  return std::move(parsed.document);
}

}  // namespace mq::util::json
