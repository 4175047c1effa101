// Copying a folder with everything in it, descriptor by descriptor, and keeping copies under
// names taken exclusively.
#include "util/copy_tree.h"

#include "util/fd.h"
#include "util/fs.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace mq::util::fs {
namespace {

// A copy in progress is named "<prefix><name>-<pid>-<counter>"; no stamp or branch folder
// begins with a dot, so nothing else in a records folder carries it.
constexpr std::string_view copying_prefix = ".copying-";

std::atomic<std::uint64_t> copy_counter{0};

// The cause's number is kept beside the text, so a caller can tell a full disk from a folder it
// may not write.
IoError failed_at(const std::filesystem::path& at, const IoError& error) {
  return IoError{.os_error = error.os_error, .text = fmt::format("{}: {}", at.string(), error.description())};
}

IoError failed_at(const std::filesystem::path& at, int error_number) {
  return failed_at(at, IoError::from_os(error_number));
}

std::expected<UniqueFd, IoError> open_at(int folder, const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return std::unexpected(IoError::last_os_error());
  }
}

int lock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

std::optional<LeftOutKind> special_kind(mode_t mode) {
  if (S_ISREG(mode) || S_ISDIR(mode) || S_ISLNK(mode)) return std::nullopt;
  if (S_ISFIFO(mode)) return LeftOutKind::named_pipe;
  if (S_ISSOCK(mode)) return LeftOutKind::socket;
  if (S_ISCHR(mode)) return LeftOutKind::character_device;
  if (S_ISBLK(mode)) return LeftOutKind::block_device;
  return LeftOutKind::unknown;
}

// Copies [from, to) of `in` to the same offsets of `out`. Stops early at an end of file that
// came sooner (the file shrank meanwhile).
std::expected<void, int> copy_range(int in, int out, off_t from, off_t to) {
  static constexpr std::size_t buffer_size = 256 * 1024;
  std::vector<char> buffer(buffer_size);
  while (from < to) {
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(to - from, buffer_size));
    const ssize_t got = ::pread(in, buffer.data(), wanted, from);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(got - done), from + done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno);
      }
      done += put;
    }
    from += got;
  }
  return {};
}

// Copies only the data of `in`; its holes stay holes in `out` (a 4 GiB file truncated into being
// costs no disk in either place).
std::expected<void, int> copy_data(int in, int out, off_t size) {
  for (off_t offset = 0; offset < size;) {
    off_t data = ::lseek(in, offset, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // only a hole is left
      if (errno != EINVAL) return std::unexpected(errno);
      data = offset;  // a file system that cannot tell holes: everything is data
    }
    if (data >= size) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) hole = size;
    hole = std::min(hole, size);
    if (auto copied = copy_range(in, out, data, hole); !copied) return copied;
    offset = hole;
  }
  if (::ftruncate(out, size) != 0) return std::unexpected(errno);
  return {};
}

// An entry the user may not read (a folder without read or search permission, a file without
// read permission) is left out, not a failure: nobody else's copy could read it either.
bool is_refused(int error_number) { return error_number == EACCES || error_number == EPERM; }

// The owner's permissions a copy needs on an entry: read on a file, read and search on a folder.
mode_t needed_to_copy(mode_t mode) { return S_ISDIR(mode) ? S_IRUSR | S_IXUSR : S_IRUSR; }

// An entry of this user that its owner closed to everyone (mode 000, a folder without search) is
// opened up to its owner while it is copied, as its removal does: a copy that left it out would
// leave the only copy of it to that removal. The entry's mode is given back afterwards, since a
// record that stays where it is keeps the permissions its owner chose. An entry of another user
// stays as it is and is left out.
class OpenedUp {
 public:
  OpenedUp(int folder, const char* name, const struct stat& status) : m_folder(folder), m_name(name) {
    const mode_t needed = needed_to_copy(status.st_mode);
    // Root reads whatever the permissions say.
    const uid_t self = ::geteuid();
    if (self == 0 || status.st_uid != self || (status.st_mode & needed) == needed) return;
    // AT_SYMLINK_NOFOLLOW: an entry swapped for a link meanwhile leaves the link's target alone.
    if (::fchmodat(folder, name, (status.st_mode & 07777) | needed, AT_SYMLINK_NOFOLLOW) == 0) {
      m_restore = status.st_mode & 07777;
    }
  }
  ~OpenedUp() {
    if (m_restore) (void)::fchmodat(m_folder, m_name, *m_restore, AT_SYMLINK_NOFOLLOW);
  }
  OpenedUp(const OpenedUp&) = delete;
  OpenedUp& operator=(const OpenedUp&) = delete;

 private:
  int m_folder;
  const char* m_name;
  std::optional<mode_t> m_restore;
};

// A file system that cannot give a file one more name.
bool cannot_link(int error_number) {
  return error_number == EMLINK || error_number == EPERM || error_number == ENOTSUP || error_number == EOPNOTSUPP;
}

struct Walk {
  // The folder the copy's paths are relative to.
  int top = -1;
  std::vector<LeftOut> left_out;
  // Files with more than one name, by device and inode, and where their first name was copied
  // (relative to top): their other names become names of that copy, so a file is copied once,
  // however many names it has.
  std::map<std::pair<dev_t, ino_t>, std::string> copied_once;
};

// The last component of a path relative to Walk::top.
const char* last_name(const std::string& to_path) {
  const auto slash = to_path.rfind('/');
  return slash == std::string::npos ? to_path.c_str() : to_path.c_str() + slash + 1;
}

enum class Made { nothing, folder, other };

std::expected<void, IoError> copy_content(int from, int to, const std::filesystem::path& from_path,
                                          const std::string& to_path, int depth, Walk& walk);

Made left_out(Walk& walk, const std::filesystem::path& from_path, LeftOutKind kind) {
  walk.left_out.push_back({.path = from_path, .kind = kind});
  return Made::nothing;
}

// Copies the entry `name` of the folder `from` to the new entry of the folder `to` that `to_path`
// (relative to walk.top) names.
std::expected<Made, IoError> copy_entry(int from, const char* name, const std::filesystem::path& from_path, int to,
                                        const std::string& to_path, int depth, Walk& walk) {
  const char* to_name = last_name(to_path);
  struct stat status{};
  if (::fstatat(from, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (is_refused(errno)) return left_out(walk, from_path, LeftOutKind::unreadable);
    return std::unexpected(failed_at(from_path, errno));
  }

  if (S_ISLNK(status.st_mode)) {
    std::string target(static_cast<std::size_t>(std::max<off_t>(status.st_size, 255)) + 1, '\0');
    for (;;) {
      const ssize_t length = ::readlinkat(from, name, target.data(), target.size());
      if (length < 0) return std::unexpected(failed_at(from_path, errno));
      if (static_cast<std::size_t>(length) < target.size()) {
        target.resize(static_cast<std::size_t>(length));
        break;
      }
      target.resize(target.size() * 2);
    }
    if (::symlinkat(target.c_str(), to, to_name) != 0) return std::unexpected(failed_at(from_path, errno));
    return Made::other;
  }

  if (S_ISDIR(status.st_mode)) {
    if (depth >= copy_depth_limit) return left_out(walk, from_path, LeftOutKind::nested_too_deep);
    const OpenedUp opened(from, name, status);
    // O_NOFOLLOW: a folder swapped for a link since it was looked at is refused, not followed.
    auto source = open_at(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!source && is_refused(source.error().os_error)) return left_out(walk, from_path, LeftOutKind::unreadable);
    if (!source) return std::unexpected(failed_at(from_path, source.error()));
    if (::mkdirat(to, to_name, 0777) != 0) return std::unexpected(failed_at(from_path, errno));
    auto target = open_at(to, to_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!target) return std::unexpected(failed_at(from_path, target.error()));
    if (auto copied = copy_content(source->get(), target->get(), from_path, to_path, depth + 1, walk); !copied) {
      return std::unexpected(std::move(copied).error());
    }
    return Made::folder;
  }

  if (auto special = special_kind(status.st_mode)) return left_out(walk, from_path, *special);

  const OpenedUp opened(from, name, status);
  // O_NONBLOCK: should a pipe take the file's place after the look above, opening it must not
  // wait for a writer; fstat below then tells it apart.
  auto source = open_at(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!source && is_refused(source.error().os_error)) return left_out(walk, from_path, LeftOutKind::unreadable);
  if (!source) return std::unexpected(failed_at(from_path, source.error()));
  if (::fstat(source->get(), &status) != 0) return std::unexpected(failed_at(from_path, errno));
  if (!S_ISREG(status.st_mode)) {
    return left_out(walk, from_path, special_kind(status.st_mode).value_or(LeftOutKind::unknown));
  }
  const auto identity = std::make_pair(status.st_dev, status.st_ino);
  if (status.st_nlink > 1) {
    if (const auto first = walk.copied_once.find(identity); first != walk.copied_once.end()) {
      if (::linkat(walk.top, first->second.c_str(), to, to_name, 0) == 0) return Made::other;
      if (cannot_link(errno)) return left_out(walk, from_path, LeftOutKind::another_name);
      return std::unexpected(failed_at(from_path, errno));
    }
  }
  auto target = open_at(to, to_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!target) return std::unexpected(failed_at(from_path, target.error()));
  if (auto copied = copy_data(source->get(), target->get(), status.st_size); !copied) {
    return std::unexpected(failed_at(from_path, copied.error()));
  }
  if (::fchmod(target->get(), status.st_mode & 0777) != 0) return std::unexpected(failed_at(from_path, errno));
  if (status.st_nlink > 1) walk.copied_once.emplace(identity, to_path);
  return Made::other;
}

std::expected<void, IoError> copy_content(int from, int to, const std::filesystem::path& from_path,
                                          const std::string& to_path, int depth, Walk& walk) {
  // The names are read first and the listing closed, so only two descriptors stay open per level.
  std::vector<std::string> names;
  {
    const int listed = ::fcntl(from, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) return std::unexpected(failed_at(from_path, errno));
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
      const int error = errno;
      ::close(listed);
      return std::unexpected(failed_at(from_path, error));
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
      errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) return std::unexpected(failed_at(from_path, error));
  }
  for (const auto& name : names) {
    auto copied = copy_entry(from, name.c_str(), from_path / name, to, to_path.empty() ? name : to_path + "/" + name,
                             depth, walk);
    if (!copied) return std::unexpected(std::move(copied).error());
  }
  return {};
}

// Gives the finished copy `temp` the first free name of name, name-2, name-3... in one step that
// fails instead of replacing what is there.
std::expected<std::filesystem::path, IoError> claim_name(int folder, const std::filesystem::path& folder_path,
                                                         const std::string& temp, const std::string& name,
                                                         Made made) {
  for (int n = 1; n < 100000; ++n) {
    const std::string candidate = n == 1 ? name : fmt::format("{}-{}", name, n);
    if (::renameat2(folder, temp.c_str(), folder, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      return folder_path / candidate;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(failed_at(folder_path / candidate, errno));
    // A file system without RENAME_NOREPLACE: a folder claims the name by creating it (renaming a
    // folder over an empty one replaces it), anything else by a hard link, both exclusive.
    if (made == Made::folder) {
      if (::mkdirat(folder, candidate.c_str(), 0777) != 0) {
        if (errno == EEXIST) continue;
        return std::unexpected(failed_at(folder_path / candidate, errno));
      }
      if (::renameat(folder, temp.c_str(), folder, candidate.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folder, candidate.c_str(), AT_REMOVEDIR);
        return std::unexpected(failed_at(folder_path / candidate, error));
      }
      return folder_path / candidate;
    }
    if (::linkat(folder, temp.c_str(), folder, candidate.c_str(), 0) != 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(failed_at(folder_path / candidate, errno));
    }
    ::unlinkat(folder, temp.c_str(), 0);
    return folder_path / candidate;
  }
  return std::unexpected(failed_at(folder_path / name, EEXIST));
}

// Gives the owner read, write and search permission on every folder under the entry `name` of
// `parent` (itself included) that lacks one, so that it can be listed and emptied. Links are
// neither followed nor changed; what cannot be opened up is left for the removal to report.
void open_up(int parent, const char* name, int depth) {
  struct stat status{};
  if (::fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)) return;
  if ((status.st_mode & S_IRWXU) != S_IRWXU) {
    // AT_SYMLINK_NOFOLLOW: a folder swapped for a link meanwhile leaves the link's target alone.
    (void)::fchmodat(parent, name, (status.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
  }
  // Each level holds one descriptor; deeper than this the removal reports what it met.
  if (depth >= 256) return;
  auto folder = open_at(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!folder) return;
  std::vector<std::string> names;
  {
    const int listed = ::fcntl(folder->get(), F_DUPFD_CLOEXEC, 0);
    if (listed < 0) return;
    DIR* listing = ::fdopendir(listed);
    if (listing == nullptr) {
      ::close(listed);
      return;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      if (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) names.emplace_back(entry_name);
    }
    ::closedir(listing);
  }
  for (const auto& entry : names) open_up(folder->get(), entry.c_str(), depth + 1);
}

}  // namespace

std::string describe(LeftOutKind kind) {
  switch (kind) {
    case LeftOutKind::named_pipe:
      return "a named pipe";
    case LeftOutKind::socket:
      return "a socket";
    case LeftOutKind::character_device:
      return "a character device";
    case LeftOutKind::block_device:
      return "a block device";
    case LeftOutKind::nested_too_deep:
      return fmt::format("a folder more than {} levels deep", copy_depth_limit);
    case LeftOutKind::unreadable:
      return "not readable by this user";
    case LeftOutKind::another_name:
      return "another name of a file the copy holds once";
    case LeftOutKind::unknown:
      break;
  }
  return "a file of an unknown kind";
}

bool loses_content(LeftOutKind kind) {
  return kind == LeftOutKind::unreadable || kind == LeftOutKind::nested_too_deep;
}

std::string describe(const std::vector<LeftOut>& left_out) {
  std::string text;
  for (const auto& entry : left_out) {
    if (!text.empty()) text += ", ";
    text += fmt::format("{} ({})", entry.path.string(), describe(entry.kind));
  }
  return text;
}

std::expected<std::vector<LeftOut>, IoError> copy_tree(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
  if (auto made = create_folders(to); !made) return std::unexpected(failed_at(to, made.error()));
  auto source = open_fd(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!source) return std::unexpected(failed_at(from, source.error()));
  auto target = open_fd(to.c_str(), O_RDONLY | O_DIRECTORY);
  if (!target) return std::unexpected(failed_at(to, target.error()));
  Walk walk{.top = target->get()};
  if (auto copied = copy_content(source->get(), target->get(), from, "", 0, walk); !copied) {
    return std::unexpected(std::move(copied).error());
  }
  return std::move(walk.left_out);
}

std::expected<KeptCopy, IoError> keep_copy(const std::filesystem::path& from, const std::filesystem::path& folder,
                                           const std::string& name) {
  if (auto made = create_folders(folder); !made) return std::unexpected(failed_at(folder, made.error()));
  auto shelf = open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (!shelf) return std::unexpected(failed_at(folder, shelf.error()));
  // Shared: copies run side by side; a sweep (exclusive) waits for all of them to end.
  if (lock(shelf->get(), LOCK_SH) != 0) return std::unexpected(failed_at(folder, errno));

  const std::filesystem::path entry = from.has_filename() ? from : from.parent_path();
  std::filesystem::path parent = entry.parent_path();
  if (parent.empty()) parent = ".";
  auto source_folder = open_fd(parent.c_str(), O_RDONLY | O_DIRECTORY);
  if (!source_folder) return std::unexpected(failed_at(parent, source_folder.error()));

  const std::string temp = fmt::format("{}{}-{}-{}", copying_prefix, name, ::getpid(),
                                       copy_counter.fetch_add(1, std::memory_order_relaxed));
  Walk walk{.top = shelf->get()};
  auto made = copy_entry(source_folder->get(), entry.filename().c_str(), entry, shelf->get(), temp, 0, walk);
  const bool whole = std::none_of(walk.left_out.begin(), walk.left_out.end(),
                                  [](const LeftOut& out) { return loses_content(out.kind); });
  auto claimed = [&]() -> std::expected<std::filesystem::path, IoError> {
    if (!made) return std::unexpected(std::move(made).error());
    if (*made == Made::nothing || !whole) return std::filesystem::path();
    return claim_name(shelf->get(), folder, temp, name, *made);
  }();
  if (!claimed || !whole) {
    std::error_code ignored;
    std::filesystem::remove_all(folder / temp, ignored);
  }
  if (!claimed) return std::unexpected(std::move(claimed).error());
  return KeptCopy{.path = std::move(*claimed), .left_out = std::move(walk.left_out)};
}

std::expected<void, IoError> remove_tree(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (!error) return {};
  if (!is_refused(error.value())) return std::unexpected(failed_at(path, error.value()));
  const std::filesystem::path entry = path.has_filename() ? path : path.parent_path();
  std::filesystem::path parent = entry.parent_path();
  if (parent.empty()) parent = ".";
  if (auto folder = open_fd(parent.c_str(), O_RDONLY | O_DIRECTORY)) {
    open_up(folder->get(), entry.filename().c_str(), 0);
  }
  std::filesystem::remove_all(path, error);
  if (error) return std::unexpected(failed_at(path, error.value()));
  return {};
}

std::vector<std::filesystem::path> sweep_interrupted_copies(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> removed;
  auto shelf = open_fd(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (!shelf) return removed;
  // A copy that is running holds its shared lock until it has its name; one cut short by the end
  // of its process holds none, so getting the exclusive lock means every temporary is a leftover.
  if (lock(shelf->get(), LOCK_EX | LOCK_NB) != 0) return removed;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return removed;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->path().filename().string().starts_with(copying_prefix)) continue;
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
    if (!ignored) removed.push_back(it->path());
  }
  return removed;
}

}  // namespace mq::util::fs
