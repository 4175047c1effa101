// Comparing a record with the copies already kept of it, entry by entry and byte by byte.
#include "util/same_content.h"

#include "util/fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace mq::util::fs {
namespace {

using std::filesystem::file_type;

// What a copy never holds: entries without content of their own.
bool left_out_of_copies(file_type type) {
  return type == file_type::fifo || type == file_type::socket || type == file_type::character ||
         type == file_type::block;
}

std::optional<file_type> type_of(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (error || status.type() == file_type::not_found) return std::nullopt;
  return status.type();
}

// Reads until `size` bytes are in or the file ends; false on a read error.
bool read_up_to(int fd, char* into, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto left = open_fd(a.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  auto right = open_fd(b.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!left || !right) return false;
  struct stat left_status{};
  struct stat right_status{};
  if (::fstat(left->get(), &left_status) != 0 || ::fstat(right->get(), &right_status) != 0) return false;
  if (!S_ISREG(left_status.st_mode) || !S_ISREG(right_status.st_mode)) return false;
  if (left_status.st_size != right_status.st_size) return false;
  constexpr std::size_t block = 64 * 1024;
  std::vector<char> left_block(block);
  std::vector<char> right_block(block);
  for (;;) {
    std::size_t left_got = 0;
    std::size_t right_got = 0;
    if (!read_up_to(left->get(), left_block.data(), block, left_got)) return false;
    if (!read_up_to(right->get(), right_block.data(), block, right_got)) return false;
    if (left_got != right_got || std::memcmp(left_block.data(), right_block.data(), left_got) != 0) return false;
    if (left_got < block) return true;
  }
}

// The names in a folder, sorted; entries a copy leaves out are skipped when `skip_left_out`.
std::optional<std::vector<std::string>> names_in(const std::filesystem::path& folder, bool skip_left_out) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    if (skip_left_out) {
      const auto type = type_of(it->path());
      if (!type) return std::nullopt;
      if (left_out_of_copies(*type)) continue;
    }
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool same_entry(const std::filesystem::path& from, const std::filesystem::path& copy, int depth) {
  const auto from_type = type_of(from);
  const auto copy_type = type_of(copy);
  if (!from_type || !copy_type || *from_type != *copy_type) return false;
  switch (*from_type) {
    case file_type::regular:
      return same_bytes(from, copy);
    case file_type::symlink: {
      std::error_code from_error;
      std::error_code copy_error;
      const auto from_target = std::filesystem::read_symlink(from, from_error);
      const auto copy_target = std::filesystem::read_symlink(copy, copy_error);
      return !from_error && !copy_error && from_target == copy_target;
    }
    case file_type::directory: {
      if (depth > copy_depth_limit) return false;
      const auto from_names = names_in(from, true);
      const auto copy_names = names_in(copy, false);
      if (!from_names || !copy_names || *from_names != *copy_names) return false;
      return std::all_of(from_names->begin(), from_names->end(), [&](const std::string& name) {
        return same_entry(from / name, copy / name, depth + 1);
      });
    }
    default:
      return false;
  }
}

}  // namespace

bool same_content(const std::filesystem::path& from, const std::filesystem::path& copy) {
  return same_entry(from, copy, 0);
}

std::optional<std::filesystem::path> kept_copy_of(const std::filesystem::path& from,
                                                  const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    // A hidden name is a copy still being written (or one cut short), never a kept one.
    if (it->path().filename().string().starts_with(".")) continue;
    if (same_content(from, it->path())) return it->path();
  }
  return std::nullopt;
}

std::expected<KeptCopy, IoError> keep_copy_once(const std::filesystem::path& from,
                                                const std::filesystem::path& folder, const std::string& name) {
  if (auto earlier = kept_copy_of(from, folder)) return KeptCopy{.path = std::move(*earlier), .earlier = true};
  return keep_copy(from, folder, name);
}

}  // namespace mq::util::fs
