// The JSON value tree: special members, equality and offset-to-position mapping.
#include "util/json_value.h"

#include <algorithm>
#include <cstring>

namespace mq::util::json {

// Implements the value tree, its equality and the mapping from byte offsets to line and column. A
// LineIndex records each newline once and then finds positions by binary search, while position_in
// rescans the text on each call; a Document keeps the index beside the root it belongs to.
Value::Value() = default;
Value::Value(std::nullptr_t) {}
Value::Value(bool b) : m_data(b) {}
Value::Value(std::int64_t i) : m_data(i) {}
Value::Value(std::uint64_t u) : m_data(u) {}
Value::Value(double d) : m_data(d) {}
Value::Value(std::string s) : m_data(std::move(s)) {}
Value::Value(Array a) : m_data(std::move(a)) {}
Value::Value(Object o) : m_data(std::move(o)) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

bool Value::is_number() const {
  Kind k = kind();
  return k == Kind::integer || k == Kind::unsigned_integer || k == Kind::floating;
}

namespace {

// Whole numbers compare by value whichever of the two integer kinds holds them; a floating-point
// number never equals an integer.
bool same_integer(const Value& a, const Value& b) {
  const std::int64_t* ai = a.if_integer();
  const std::uint64_t* bu = b.if_unsigned();
  // The sign is tested before the cast, since -1 would otherwise become 18446744073709551615 and
  // equal that unsigned value.
  if (ai != nullptr && bu != nullptr) return *ai >= 0 && static_cast<std::uint64_t>(*ai) == *bu;
  const std::uint64_t* au = a.if_unsigned();
  const std::int64_t* bi = b.if_integer();
  if (au != nullptr && bi != nullptr) return *bi >= 0 && static_cast<std::uint64_t>(*bi) == *au;
  return false;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (a.m_data.index() != b.m_data.index()) return same_integer(a, b);
  // Arrays and objects compare recursively through this operator; source offsets take no part.
  return a.m_data == b.m_data;
}

LineIndex::LineIndex(std::string_view text) {
  const char* data = text.data();
  const char* end = data + text.size();
  for (const char* p = data; p < end;) {
    const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (hit == nullptr) break;
    const char* nl = static_cast<const char*>(hit);
    m_newlines.push_back(static_cast<std::size_t>(nl - data));
    p = nl + 1;
  }
}

Position LineIndex::position_of(std::size_t offset) const {
  // Line breaks strictly before `offset` decide the line; the column counts the bytes after the
  // last of them.
  auto it = std::lower_bound(m_newlines.begin(), m_newlines.end(), offset);
  std::size_t before = static_cast<std::size_t>(it - m_newlines.begin());
  std::size_t line_start = before == 0 ? 0 : m_newlines[before - 1] + 1;
  return Position{.line = before + 1, .column = offset - line_start};
}

Position position_in(std::string_view text, std::size_t offset) {
  // An offset past the end counts as the end, which keeps the scan inside the text.
  offset = std::min(offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return Position{.line = line, .column = offset - line_start};
}

Document::Document(Value root, LineIndex lines)
    : m_data(std::make_unique<const Data>(Data{std::move(root), std::move(lines)})) {}

}  // namespace mq::util::json
