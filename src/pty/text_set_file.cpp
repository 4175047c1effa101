// Reading and writing the sets of texts of the application home.
#include "pty/text_set_file.h"

#include <vector>

#include "diagnostics/diagnostics.h"
#include "util/json.h"
#include "util/record_file.h"
#include "util/text.h"

namespace mq::pty::text_set_file {
std::set<std::string> load(const std::filesystem::path& path, const Shape& shape) {
  auto bytes = util::fs::read_file(path);
  // Both cases return without a warning; a missing file is the normal state before the first save.
  if (!bytes || !util::utf8::is_valid(*bytes)) return {};
  util::json::PartialParse parsed = util::json::parse_partial(*bytes);
  std::vector<std::string> items;
  // The reader runs even after a syntax error, on the part that could be parsed, so that both
  // kinds of error are known below.
  util::json::Status read = util::json::ObjectReader(util::json::root_node(parsed.document), shape.expecting)
                                .optional(shape.key, items)
                                .read();
  std::optional<util::json::Error> fault;
  if (parsed.error) {
    // With a syntax error and a reading error at once, the one that comes first in the text is
    // reported.
    fault = util::json::first_in_text(read ? nullptr : &read.error(), std::move(*parsed.error));
  } else if (!read) {
    fault = std::move(read.error());
  }
  if (fault) {
    diagnostics::warned(std::string(shape.area) + " " + util::text::escaped_for_log(path.string()) +
                        " is unreadable, starting fresh: " + util::text::escaped_for_log(fault->text()));
    // Items read before the fault are dropped too; a damaged file never yields part of a set.
    return {};
  }
  // Building the set sorts the texts and merges repeated ones.
  return {items.begin(), items.end()};
}

std::expected<void, CoreError> save(const std::filesystem::path& path, const Shape& shape,
                                    const std::set<std::string>& texts) {
  if (!path.has_parent_path()) return std::unexpected(CoreError::no_home_dir());
  nlohmann::ordered_json record;
  // The array is created before the loop, so an empty set is written as [] and the key is still
  // there.
  record[std::string(shape.key)] = nlohmann::ordered_json::array();
  for (const auto& text : texts) record[std::string(shape.key)].push_back(text);
  return util::write_record_file(path, record, shape.temp_stem);
}

}  // namespace mq::pty::text_set_file
