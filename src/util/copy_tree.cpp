// Copying a folder with everything in it.
#include "util/copy_tree.h"

#include "util/fs.h"

#include <system_error>

namespace mq::util::fs {

std::expected<void, IoError> copy_tree(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (auto made = create_folders(to); !made) return std::unexpected(made.error());
  std::error_code error;
  std::filesystem::directory_iterator entries(from, error);
  if (error) return std::unexpected(IoError::from_os(error.value()));
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(IoError::from_os(error.value()));
    const auto target = to / it->path().filename();
    const auto status = std::filesystem::symlink_status(it->path(), error);
    if (error) return std::unexpected(IoError::from_os(error.value()));
    if (std::filesystem::is_symlink(status)) {
      // A link to a folder above would make the copy recurse without end: it stays a link.
      std::filesystem::copy_symlink(it->path(), target, error);
    } else if (std::filesystem::is_directory(status)) {
      if (auto copied = copy_tree(it->path(), target); !copied) return copied;
    } else {
      std::filesystem::copy_file(it->path(), target, std::filesystem::copy_options::overwrite_existing, error);
    }
    if (error) return std::unexpected(IoError::from_os(error.value()));
  }
  return {};
}

}  // namespace mq::util::fs
