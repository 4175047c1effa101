// Small JSON record files kept whole in one file (UI state, preferences): reading that forgives a
// missing or unreadable file, and writing in one atomic replace.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/core_error.h"
#include "util/fs.h"
#include "util/json.h"
#include "util/utf8.h"

namespace mq::util {

// The record in the file at `path`. None when the file is missing, cannot be read or is not
// UTF-8; the reader's text when it holds something that is not such a record.
template <class T>
[[nodiscard]] std::expected<std::optional<T>, std::string> read_record_file(const std::filesystem::path& path) {
  auto bytes = fs::read_file(path);
  if (!bytes || !utf8::is_valid(*bytes)) return std::optional<T>();
  auto record = json::read_text<T>(*bytes);
  if (!record) return std::unexpected(record.error().text());
  return std::optional<T>(std::move(*record));
}

// Writes `record` pretty-printed to `path` in one replace, creating the folders above it.
[[nodiscard]] std::expected<void, CoreError> write_record_file(const std::filesystem::path& path,
                                                               const nlohmann::ordered_json& record,
                                                               std::string_view temp_stem);

// Whether `path` names a regular file, links followed.
[[nodiscard]] bool names_regular_file(const std::filesystem::path& path);

// Sets `out[key]` when `value` holds one.
template <class T>
void put_optional(nlohmann::ordered_json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

}  // namespace mq::util
