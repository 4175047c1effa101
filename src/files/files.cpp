// File access inside a root: confinement, listing, bounded reads and replace-only writes.
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/fd.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/record_file.h"
#include "util/utf8.h"

namespace mq::fs {
namespace {

std::string lossy(const std::filesystem::path& path) { return util::utf8::decode_lossy(path.native()); }

// Lowercase of one scalar for sorting names: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic, which covers the file names people type; other scripts sort as they are.
char32_t lower_scalar(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x178) {
    const bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_pairs) return (c % 2 == 1) ? c + 1 : c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

std::string lowercase(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const util::utf8::Step step = util::utf8::decode_step(name);
    util::utf8::append_scalar(out, lower_scalar(step.scalar));
    name.remove_prefix(std::max<std::size_t>(step.length, 1));
  }
  return out;
}

}  // namespace

std::expected<std::filesystem::path, CoreError> resolve_inside(const std::filesystem::path& root,
                                                               const std::string& relative) {
  const auto outside = [&] { return std::unexpected(CoreError::path_outside_root(relative, root.string())); };
  // A relative or empty root would be taken from whatever the current folder happens to be.
  if (root.empty() || !root.is_absolute()) return outside();
  const std::filesystem::path given(relative);
  if (given.is_absolute() || given.has_root_name()) return outside();
  std::filesystem::path rest;
  for (const auto& part : given) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return outside();
    rest /= part;
  }
  // The lexical rule alone would follow a link inside the root to anywhere on disk. The path
  // that was checked is the one used: `root / rest` could still name a link, which a write
  // would replace and a read would follow afresh.
  auto confined = util::path::confine(root, rest);
  if (!confined) return outside();
  return std::move(*confined);
}

namespace tree {

nlohmann::ordered_json to_json(const TreeEntry& entry) {
  nlohmann::ordered_json out = {{"path", entry.path}, {"name", entry.name}, {"isDir", entry.is_dir}};
  if (entry.state) out["state"] = *entry.state;
  return out;
}

std::expected<std::vector<TreeEntry>, CoreError> list(const std::string& root, const std::string& folder) {
  auto resolved = resolve_inside(root, folder);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  std::string prefix = folder;
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();

  std::error_code error;
  std::filesystem::directory_iterator it(*resolved, error);
  if (error) return std::unexpected(CoreError::from_io(error));
  std::vector<TreeEntry> entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = lossy(it->path().filename());
    if (name == ".git") continue;
    std::error_code type_error;
    const bool is_dir = it->symlink_status(type_error).type() == std::filesystem::file_type::directory;
    entries.push_back(TreeEntry{prefix.empty() ? name : prefix + "/" + name, name, is_dir, std::nullopt});
  }
  std::vector<std::pair<std::string, TreeEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& entry : entries) keyed.emplace_back(lowercase(entry.name), std::move(entry));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.is_dir != b.second.is_dir) return a.second.is_dir;
    return a.first < b.first;
  });
  std::vector<TreeEntry> sorted;
  sorted.reserve(keyed.size());
  for (auto& [key, entry] : keyed) sorted.push_back(std::move(entry));
  return sorted;
}

}  // namespace tree

namespace edit {

std::expected<std::string, CoreError> read_text_file(const std::filesystem::path& path,
                                                     const std::string& shown) {
  // Non-blocking open: a FIFO must be refused, not waited on by a worker for ever.
  auto fd = util::open_fd(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (!fd) return std::unexpected(util::to_core_error(fd.error()));
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return std::unexpected(CoreError::from_io(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(CoreError::from_io(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(CoreError::from_io(EINVAL));
  const auto too_large = [&](std::uint64_t bytes) {
    return std::unexpected(CoreError::file_too_large({.path = shown, .bytes = bytes, .limit = read_limit}));
  };
  if (static_cast<std::uint64_t>(info.st_size) > read_limit) return too_large(info.st_size);
  // A file that grows while it is read is read no further than one byte past the limit.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  while (bytes.size() <= read_limit) {
    const std::size_t wanted = std::min(sizeof buffer, read_limit + 1 - bytes.size());
    const ssize_t count = ::read(fd->get(), buffer, wanted);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(CoreError::from_io(errno));
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  if (bytes.size() > read_limit) {
    const std::uint64_t now = ::fstat(fd->get(), &info) == 0 ? info.st_size : 0;
    return too_large(std::max<std::uint64_t>(now, bytes.size()));
  }
  if (!util::utf8::is_valid(bytes)) return std::unexpected(CoreError::file_not_text(shown));
  return bytes;
}

std::expected<std::string, CoreError> read(const std::string& root, const std::string& path) {
  auto resolved = resolve_inside(root, path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  return read_text_file(*resolved, path);
}

std::expected<void, CoreError> write(const std::string& root, const std::string& path,
                                     const std::string& content) {
  auto resolved = resolve_inside(root, path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  if (!util::names_regular_file(*resolved) || !util::path::parent(*resolved)) {
    return std::unexpected(CoreError::not_an_existing_file(path));
  }
  auto replaced = util::fs::replace_file(*resolved, content, {.temp_stem = lossy(resolved->filename())});
  if (!replaced) return std::unexpected(util::to_core_error(replaced.error()));
  return {};
}

}  // namespace edit
}  // namespace mq::fs
