// CoreError: kind lookup, data and error object, the I/O constructors and the rendering helpers.
#include "util/core_error.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "util/core_error_table.h"

namespace mq {

// Implements an error as a variant number plus a list of values, whose meaning comes from the row
// that variant_spec returns for that variant. Row and list run in parallel: field i of the row
// describes m_fields[i], so a position found in one indexes the other. The lookups by key go
// through field, and serialize combines kind, to_string, left_behind and data. A nested error sits
// on the heap in a Cause, and field_json serializes it by recursion.
CoreError::Cause::Cause(CoreError error) : m_error(std::make_unique<CoreError>(std::move(error))) {}
CoreError::Cause::Cause(const Cause& other) : m_error(std::make_unique<CoreError>(*other.m_error)) {}
CoreError::Cause::Cause(Cause&& other) noexcept = default;
CoreError::Cause& CoreError::Cause::operator=(const Cause& other) {
  // The new copy is complete before the old error is released, so an allocation that throws leaves
  // this Cause as it was.
  if (this != &other) m_error = std::make_unique<CoreError>(*other.m_error);
  return *this;
}
CoreError::Cause& CoreError::Cause::operator=(Cause&& other) noexcept = default;
CoreError::Cause::~Cause() = default;

// Compares the nested errors, not the pointers. Neither side may be moved-from, as its pointer is
// null then.
bool operator==(const CoreError::Cause& a, const CoreError::Cause& b) { return *a.m_error == *b.m_error; }

CoreError CoreError::from_io(int errnum) {
  // generic_category's message is strerror's text for the number, fetched thread-safely.
  return io_error(std::generic_category().message(errnum) + " (os error " + std::to_string(errnum) +
                  ")");
}

CoreError CoreError::from_io(const std::error_code& error) {
  // Values of these two categories are read as error numbers. In another category the number has a
  // meaning of its own, so only its message is kept.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return from_io(error.value());
  }
  return from_io(error.message());
}

CoreError CoreError::from_io(std::string description) { return io_error(std::move(description)); }

std::string_view CoreError::kind() const { return core_error_detail::variant_spec(m_variant).kind; }

std::string CoreError::to_string() const {
  std::string out;
  fmt(out);
  return out;
}

namespace {

using core_error_detail::DataForm;
using core_error_detail::FieldSpec;
using core_error_detail::FieldType;

// The alternative held in `value` must be the one that spec.type calls for, as std::get throws on
// a mismatch.
nlohmann::json field_json(const FieldSpec& spec, const CoreError::Value& value) {
  switch (spec.type) {
    case FieldType::text:
      return std::get<std::string>(value);
    case FieldType::texts:
      return std::get<CoreError::Texts>(value);
    case FieldType::optional_text: {
      const auto& text = std::get<std::optional<std::string>>(value);
      // An absent text becomes null, which keeps it apart from a text that is present but empty.
      return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
    }
    case FieldType::u32:
    case FieldType::u64: {
      const auto number = std::get<std::uint64_t>(value);
      // Some numbers travel as text: 42 becomes "42" under decimal_text and stays the number 42
      // otherwise.
      if (spec.data == DataForm::decimal_text) return std::to_string(number);
      return number;
    }
    case FieldType::optional_u64: {
      const auto& number = std::get<std::optional<std::uint64_t>>(value);
      return number ? nlohmann::json(*number) : nlohmann::json(nullptr);
    }
    case FieldType::optional_i32: {
      const auto& code = std::get<std::optional<std::int32_t>>(value);
      if (spec.data == DataForm::decimal_text_or_empty) {
        // In this form an absent code is an empty string rather than null, so the member is a
        // string either way: 3 gives "3".
        return code ? std::to_string(*code) : std::string();
      }
      return code ? nlohmann::json(*code) : nlohmann::json(nullptr);
    }
    case FieldType::flag:
      return std::get<bool>(value);
    case FieldType::error:
      return std::get<CoreError::Cause>(value).get().serialize();
    case FieldType::trunk_source:
      return std::string(projects::trunk_source_word(std::get<projects::TrunkSource>(value)));
  }
  return nullptr;
}

}  // namespace

nlohmann::json CoreError::data() const {
  const auto& spec = core_error_detail::variant_spec(m_variant);
  nlohmann::json data = nlohmann::json::object();
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    // Such a field is left out of the object but keeps its place in m_fields, so `i` must go on
    // counting it.
    if (spec.fields[i].data == DataForm::message_only) continue;
    data[std::string(spec.fields[i].key)] = field_json(spec.fields[i], m_fields[i]);
  }
  return data;
}

CoreError::Texts CoreError::left_behind() const {
  const auto& spec = core_error_detail::variant_spec(m_variant);
  // Checked before the cast below, since the marker for "no list" is not an index.
  if (spec.left_behind == core_error_detail::no_left_behind) return {};
  return std::get<Texts>(m_fields[static_cast<std::size_t>(spec.left_behind)]);
}

nlohmann::json CoreError::serialize() const {
  nlohmann::json object = nlohmann::json::object();
  object["kind"] = std::string(kind());
  object["message"] = to_string();
  object["leftBehind"] = left_behind();
  object["data"] = data();
  return object;
}

void PrintTo(const CoreError& error, std::ostream* out) {
  *out << error.kind() << ": " << error.to_string();
}

const CoreError::Value* CoreError::field(std::string_view key) const {
  const auto& fields = core_error_detail::variant_spec(m_variant).fields;
  // Searches by key alone, without regard to the data form, so a field that data() skips can still
  // be found here. The pointer returned points into this error and is good only while its fields
  // stay in place.
  const auto found = std::ranges::find(fields, key, &FieldSpec::key);
  if (found == fields.end()) return nullptr;
  return &m_fields[static_cast<std::size_t>(found - fields.begin())];
}

const std::string* CoreError::text(std::string_view key) const {
  const Value* value = field(key);
  // get_if gives null for another alternative, so an optional text is not returned here even when
  // it is set.
  return value ? std::get_if<std::string>(value) : nullptr;
}

const CoreError::Texts* CoreError::texts(std::string_view key) const {
  const Value* value = field(key);
  return value ? std::get_if<Texts>(value) : nullptr;
}

const CoreError* CoreError::cause() const {
  const Value* value = field("cause");
  const Cause* cause = value ? std::get_if<Cause>(value) : nullptr;
  return cause ? &cause->get() : nullptr;
}

}  // namespace mq
