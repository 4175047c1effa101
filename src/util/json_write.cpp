// JSON writers: compact and pretty layouts over nlohmann values and the reader's tree.
#include "util/json_write.h"

#include "util/json_float.h"
#include "util/json_utf8.h"

#include <charconv>
#include <cmath>

namespace mq::util::json {

// Walks the text by its size, so an embedded NUL is written as an escape and does not end the
// string. ASCII bytes are handled one at a time; anything from 0x80 up goes through
// next_code_point and is copied as a whole sequence or replaced. The result is appended, and what
// out already holds stays.
void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t start = i;
      // Takes i by reference and has to move it on in the failing case too, or this loop would not
      // end. How far it moves decides how many replacement characters a broken run yields.
      if (next_code_point(text, i)) {
        out.append(text.substr(start, i - start));
      } else {
        out += "\xEF\xBF\xBD";
      }
      continue;
    }
    // Stepped before the switch because its cases continue the outer loop directly.
    ++i;
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  out.push_back('"');
}

void append_double(std::string& out, double value) {
  // Tested before the sign is written, so negative infinity gives "null" and not "-null".
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The sign bit is read instead of comparing with zero, which keeps the sign of -0.0. From here
  // on only the magnitude is written.
  if (std::signbit(value)) out.push_back('-');
  if (value == 0) {
    out += "0.0";
    return;
  }
  ShortestDigits d = shortest_digits(value);
  const std::string& digits = d.digits;
  auto length = static_cast<int>(digits.size());
  int point = d.point;  // 10^(point-1) <= |value| < 10^point
  // Whole numbers: 240.0 has digits "24" and point 3, so one zero is added before ".0". The limit
  // of 16 keeps 1e15 (point 16) plain and sends 1e16 (point 17) to the exponent form.
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    // Here point is smaller than length, so digits remain for both sides: "1234" with point 2
    // gives "12.34".
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // A point of zero or less counts the zeros after "0.": 0.001234 has point -2 and gets two.
    // 1e-5 (point -4) is the last power of ten written this way.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    // One digit stands before the point, so the exponent is point - 1: 1.5e-7 has digits "15" and
    // point -6. A single digit gets no point, as in "1e20".
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(point - 1);
  }
}

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

namespace {

template <class Integer>
void append_integer(std::string& out, Integer value) {
  // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
  // cannot run out of room and ec needs no check.
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// Shared layout of both value families; `Access` adapts how containers are walked.
class Writer {
 public:
  Writer(std::string& out, Layout layout) : m_out(out), m_pretty(layout == Layout::pretty) {}

  void open(char bracket) {
    m_out.push_back(bracket);
    ++m_depth;
    // One flag serves all nesting levels: close() sets it back to false, which is right for the
    // parent, since that now holds at least one element.
    m_first = true;
  }
  // Called before each array element, and by key() for each object member, so commas and line
  // breaks come from one place.
  void next_element() {
    if (!m_first) m_out.push_back(',');
    m_first = false;
    newline();
  }
  void key(std::string_view name) {
    next_element();
    append_string(m_out, name);
    m_out += m_pretty ? ": " : ":";
  }
  // `had_items` tells whether anything was written since open().
  void close(char bracket, bool had_items) {
    // Lowered before the line break, so the closing bracket is indented like the line that opened
    // the container.
    --m_depth;
    if (had_items) newline();
    m_out.push_back(bracket);
    m_first = false;
  }
  std::string& out() { return m_out; }

 private:
  void newline() {
    if (!m_pretty) return;
    m_out.push_back('\n');
    m_out.append(static_cast<std::size_t>(m_depth) * 2, ' ');
  }
  std::string& m_out;
  bool m_pretty;
  int m_depth = 0;
  bool m_first = true;
};

template <class Json>
void write_nlohmann(Writer& w, const Json& value) {
  using nlohmann::detail::value_t;
  switch (value.type()) {
    case value_t::object: {
      w.open('{');
      for (auto it = value.begin(); it != value.end(); ++it) {
        w.key(it.key());
        write_nlohmann(w, it.value());
      }
      w.close('}', !value.empty());
      return;
    }
    case value_t::array: {
      w.open('[');
      for (const Json& element : value) {
        w.next_element();
        write_nlohmann(w, element);
      }
      w.close(']', !value.empty());
      return;
    }
    case value_t::string: append_string(w.out(), value.template get_ref<const std::string&>()); return;
    case value_t::boolean: w.out() += value.template get<bool>() ? "true" : "false"; return;
    case value_t::number_integer: append_integer(w.out(), value.template get<std::int64_t>()); return;
    // Kept apart from the signed case because values above the int64 maximum, up to
    // 18446744073709551615, would not survive a conversion to it.
    case value_t::number_unsigned: append_integer(w.out(), value.template get<std::uint64_t>()); return;
    case value_t::number_float: append_double(w.out(), value.template get<double>()); return;
    case value_t::null:
    case value_t::binary:
    case value_t::discarded: w.out() += "null"; return;
  }
}

// Drives the Writer with the same calls as write_nlohmann, so both kinds of value get the same
// text. Each dereference relies on kind() having named the matching accessor. A change of layout
// steps here belongs in both functions.
void write_tree(Writer& w, const Value& value) {
  switch (value.kind()) {
    case Kind::object: {
      w.open('{');
      for (const Member& member : *value.if_object()) {
        w.key(member.key);
        write_tree(w, member.value);
      }
      w.close('}', !value.if_object()->empty());
      return;
    }
    case Kind::array: {
      w.open('[');
      for (const Value& element : *value.if_array()) {
        w.next_element();
        write_tree(w, element);
      }
      w.close(']', !value.if_array()->empty());
      return;
    }
    case Kind::string: append_string(w.out(), *value.if_string()); return;
    case Kind::boolean: w.out() += *value.if_bool() ? "true" : "false"; return;
    case Kind::integer: append_integer(w.out(), *value.if_integer()); return;
    case Kind::unsigned_integer: append_integer(w.out(), *value.if_unsigned()); return;
    case Kind::floating: append_double(w.out(), *value.if_floating()); return;
    case Kind::null: w.out() += "null"; return;
  }
}

}  // namespace

std::string write(const nlohmann::ordered_json& value, Layout layout) {
  std::string out;
  Writer w(out, layout);
  write_nlohmann(w, value);
  return out;
}

std::string write(const nlohmann::json& value, Layout layout) {
  std::string out;
  Writer w(out, layout);
  write_nlohmann(w, value);
  return out;
}

std::string write(const Value& value, Layout layout) {
  std::string out;
  Writer w(out, layout);
  write_tree(w, value);
  return out;
}

}  // namespace mq::util::json
