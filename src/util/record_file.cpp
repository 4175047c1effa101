// Writing whole-file JSON records.
#include "util/record_file.h"

#include <sys/stat.h>

#include "util/fs_error.h"

namespace mq::util {

// Makes the parent folders first, since the file cannot be written without them, then passes the
// record as indented JSON to fs::replace_file; the first failure ends the call and is returned as
// a CoreError.
std::expected<void, CoreError> write_record_file(const std::filesystem::path& path,
                                                 const nlohmann::ordered_json& record,
                                                 std::string_view temp_stem) {
  if (auto made = fs::create_folders(path.parent_path()); !made) return std::unexpected(to_core_error(made.error()));
  const std::string text = json::write(record, json::Layout::pretty);
  if (auto replaced = fs::replace_file(path, text, {.temp_stem = std::string(temp_stem)}); !replaced) {
    return std::unexpected(to_core_error(replaced.error()));
  }
  return {};
}

// stat follows symbolic links, so a link to a regular file counts; any stat failure gives false.
bool names_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace mq::util
