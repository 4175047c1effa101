// CoreError: the one error type of the native side, with its kind name, message and error object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/core_error_trunk_source.h"

namespace mq {

// A CoreError is a variant number with its fields, made by one named constructor per variant:
//
//   CoreError::thread_not_found("t1")
//   CoreError::thread_dirty("t1", {"/w/a", "/w/b"})
//   CoreError::file_too_large({.path = p, .bytes = size, .limit = limit})   // three fields or more
//
// Variants with three fields or more take a `<Name>Args` struct meant for designated initializers.
// Field values are reachable by their data key ("0" and "1" for positional fields).
// Every member function may be called from any thread; nothing here fails.
class CoreError {
 public:
  // Owns the nested cause of an error (rollbackIncomplete) and copies it deeply, so that a CoreError
  // stays a plain value that can move between threads without sharing anything.
  class Cause {
   public:
    explicit Cause(CoreError error);
    Cause(const Cause& other);
    Cause(Cause&& other) noexcept;
    Cause& operator=(const Cause& other);
    Cause& operator=(Cause&& other) noexcept;
    ~Cause();

    [[nodiscard]] const CoreError& get() const { return *m_error; }
    friend bool operator==(const Cause& a, const Cause& b);

   private:
    std::unique_ptr<CoreError> m_error;  // never null, except in a moved-from Cause
  };

  using Texts = std::vector<std::string>;
  // One alternative per field type; u32 and u64 fields both hold std::uint64_t.
  using Value = std::variant<std::string, Texts, std::optional<std::string>, std::uint64_t,
                             std::optional<std::uint64_t>, std::optional<std::int32_t>, bool, Cause,
                             projects::TrunkSource>;

#include "util/core_error_members.generated.inc"

  // ioError for a failure that the OS reported by error number: its description, then
  // " (os error N)", as in "No such file or directory (os error 2)".
  [[nodiscard]] static CoreError from_io(int errnum);
  // ioError for a std::error_code: OS error numbers as above, other categories by their message.
  [[nodiscard]] static CoreError from_io(const std::error_code& error);
  // ioError for an I/O failure that comes with its own description and no error number.
  [[nodiscard]] static CoreError from_io(std::string description);

  [[nodiscard]] Variant variant() const { return m_variant; }
  // The camelCase kind name; the four rootMissing variants share theirs.
  [[nodiscard]] std::string_view kind() const;

  // Appends the rendered message to `out`.
  void fmt(std::string& out) const;
  [[nodiscard]] std::string to_string() const;
  // The fields by data key, keys sorted; an empty object for a variant without fields.
  [[nodiscard]] nlohmann::json data() const;
  // The list behind the leftBehind member: filled only for threadDirty, threadUnmerged,
  // rollbackIncomplete and threadNotFullyRemoved.
  [[nodiscard]] Texts left_behind() const;
  // The error object {data, kind, leftBehind, message}, members sorted by name. Texts are kept
  // byte for byte, so a path that is not UTF-8 stays so: write the object with
  // nlohmann::json::error_handler_t::replace where that can happen, or dump() throws.
  [[nodiscard]] nlohmann::json serialize() const;

  // The field stored under data key `key`, or null when the variant has no such field.
  [[nodiscard]] const Value* field(std::string_view key) const;
  // The text field under `key`, or null when there is none or it is not a plain text.
  [[nodiscard]] const std::string* text(std::string_view key) const;
  // The list field under `key`, or null when there is none or it is not a list.
  [[nodiscard]] const Texts* texts(std::string_view key) const;
  // The nested cause of rollbackIncomplete; null for every other variant.
  [[nodiscard]] const CoreError* cause() const;

  friend bool operator==(const CoreError& a, const CoreError& b) = default;
  // Lets test failures show the kind and message instead of raw bytes.
  friend void PrintTo(const CoreError& error, std::ostream* out);

 private:
  CoreError(Variant variant, std::vector<Value> fields)
      : m_variant(variant), m_fields(std::move(fields)) {}

  Variant m_variant;
  std::vector<Value> m_fields;  // in the declared order of the variant's fields
};

}  // namespace mq
