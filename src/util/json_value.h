// The JSON value tree of the strict reader: member order, duplicate keys, number kinds and source offsets kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mq::util::json {

// What a value is. Numbers keep the kind the text gave them: a whole number without sign is
// `unsigned_integer`, a negative whole number that fits 64 bits is `integer`, and anything written
// with a fraction or an exponent, "-0", and whole numbers beyond 64 bits are `floating`.
enum class Kind : std::uint8_t {
  null,
  boolean,
  integer,
  unsigned_integer,
  floating,
  string,
  array,
  object,
};

// 1-based line; column counts the bytes consumed on that line, so 0 means "before the first byte".
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

class Value;
struct Member;
using Array = std::vector<Value>;
// Members in the order of the text. Duplicate keys are all kept, in order; readers decide.
using Object = std::vector<Member>;

// One JSON value. Values parsed from text carry the byte offsets of their first byte and of the
// byte after their last one; values built in memory carry 0 for both.
class Value {
 public:
  // Defined out of line, where Member is complete: building the variant here would instantiate
  // std::vector<Member> with Member still incomplete, which some compilers refuse.
  Value();
  Value(std::nullptr_t);
  explicit Value(bool b);
  explicit Value(std::int64_t i);
  explicit Value(std::uint64_t u);
  explicit Value(double d);
  explicit Value(std::string s);
  explicit Value(Array a);
  explicit Value(Object o);
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_data.index()); }
  [[nodiscard]] bool is_null() const { return kind() == Kind::null; }
  [[nodiscard]] bool is_number() const;

  // Each returns nullptr when the value is of another kind.
  [[nodiscard]] const bool* if_bool() const { return std::get_if<bool>(&m_data); }
  [[nodiscard]] const std::int64_t* if_integer() const { return std::get_if<std::int64_t>(&m_data); }
  [[nodiscard]] const std::uint64_t* if_unsigned() const { return std::get_if<std::uint64_t>(&m_data); }
  [[nodiscard]] const double* if_floating() const { return std::get_if<double>(&m_data); }
  [[nodiscard]] const std::string* if_string() const { return std::get_if<std::string>(&m_data); }
  [[nodiscard]] const Array* if_array() const { return std::get_if<Array>(&m_data); }
  [[nodiscard]] const Object* if_object() const { return std::get_if<Object>(&m_data); }
  [[nodiscard]] Array* if_array() { return std::get_if<Array>(&m_data); }
  [[nodiscard]] Object* if_object() { return std::get_if<Object>(&m_data); }

  // Byte offsets in the parsed text: where the value starts and just after it ends.
  [[nodiscard]] std::size_t begin_offset() const { return m_begin; }
  [[nodiscard]] std::size_t end_offset() const { return m_end; }
  void set_offsets(std::size_t begin, std::size_t end) {
    m_begin = begin;
    m_end = end;
  }

  // Structural equality: same kind and value, objects member by member in order.
  friend bool operator==(const Value&, const Value&);

 private:
  // The order matches `Kind`.
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>
      m_data;
  std::size_t m_begin = 0;
  std::size_t m_end = 0;
};

struct Member {
  std::string key;
  Value value;
  // Offset just after the key's closing quotation mark (0 for values built in memory).
  std::size_t key_end = 0;
  friend bool operator==(const Member& a, const Member& b) { return a.key == b.key && a.value == b.value; }
};

// Maps byte offsets of one text to line and column. Built once per parsed text.
class LineIndex {
 public:
  LineIndex() = default;
  explicit LineIndex(std::string_view text);
  [[nodiscard]] Position position_of(std::size_t offset) const;

 private:
  std::vector<std::size_t> m_newlines;  // offsets of every '\n', ascending
};

// Same as LineIndex::position_of without building an index: one scan of `text` up to `offset`.
[[nodiscard]] Position position_in(std::string_view text, std::size_t offset);

// A parsed text: the root value and the line index its positions are reported with.
// Immutable once built, so any number of threads may read one Document at the same time.
// Moving a Document keeps every reference into it valid.
class Document {
 public:
  Document(Value root, LineIndex lines);
  [[nodiscard]] const Value& root() const { return m_data->root; }
  [[nodiscard]] const LineIndex& lines() const { return m_data->lines; }

 private:
  struct Data {
    Value root;
    LineIndex lines;
  };
  std::unique_ptr<const Data> m_data;
};

}  // namespace mq::util::json
