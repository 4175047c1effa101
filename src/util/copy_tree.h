// Copying a folder with everything in it, for records that are kept outside the place they grew in.
#pragma once

#include "util/fs_error.h"

#include <expected>
#include <filesystem>

namespace mq::util::fs {

// Copies the content of `from` into `to`, creating `to` and its missing parents (mode 0777 less
// the umask); entries in the order the file system lists them, files over same-named ones. A
// symbolic link inside is recreated as a link, never followed; `from` itself may be a link to a
// folder. The first failure stops the copy and is returned; what was copied before stays. Any
// thread may call.
[[nodiscard]] std::expected<void, IoError> copy_tree(const std::filesystem::path& from,
                                                     const std::filesystem::path& to);

}  // namespace mq::util::fs
