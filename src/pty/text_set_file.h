// The small sets of texts kept in one JSON file of the application home ({"<key>": [texts]}),
// read afresh on every use and written whole only when they change.
#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "util/core_error.h"

namespace mq::pty::text_set_file {

struct Shape {
  // The array's key ("stopped").
  std::string_view key;
  // The record's name in type errors ("struct Stopped").
  std::string_view expecting;
  // The warning's area ("[stopped]") and the temporary's stem ("stopped").
  std::string_view area;
  std::string_view temp_stem;
};

// The set in the file: empty when the file is missing, unreadable or not UTF-8; empty with one
// warning when it holds something else than the record (a key given twice included). Other keys
// are ignored.
[[nodiscard]] std::set<std::string> load(const std::filesystem::path& path, const Shape& shape);
// Writes the set pretty-printed through an atomic replace with a unique temporary, creating the
// folders above. Failures: noHomeDir for a path without a folder (a caller without application
// home passes the empty path), ioError.
[[nodiscard]] std::expected<void, CoreError> save(const std::filesystem::path& path, const Shape& shape,
                                                  const std::set<std::string>& texts);

}  // namespace mq::pty::text_set_file
