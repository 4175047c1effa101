// Checks for ids that become file names.
#include "util/file_id.h"

namespace mq::util {

bool is_safe_file_id(std::string_view id) {
  if (id.empty() || id.size() > max_file_id_bytes || id == "." || id == "..") return false;
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace mq::util
