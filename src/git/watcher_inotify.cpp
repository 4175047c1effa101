// inotify reader: one watch per folder, new folders watched as they appear, overflow reported.
#include "git/watcher_inotify.h"

#include "diagnostics/diagnostics.h"
#include "git/path_key.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace mq::git::watcher {
namespace {

// Turns inotify events on folder trees into batches of changed paths. The order is open, add_root
// for the roots, then start; the maps from watch descriptor to folder and root are filled before
// the reader thread exists and belong to it afterwards, so they need no lock. The reader polls the
// inotify descriptor and a stop eventfd, and handle resolves each buffer's events to paths,
// extends the watch to new folders and calls the sink. The destructor signals the eventfd and
// joins the reader before it closes the descriptors.
constexpr std::uint32_t event_mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

std::string last_error() { return std::strerror(errno); }

}  // namespace

std::expected<std::unique_ptr<InotifyStream>, std::string> InotifyStream::open(PathFilter descends) {
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return std::unexpected(last_error());
  const int stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_fd < 0) {
    // Saved before close, which may overwrite errno.
    const std::string reason = last_error();
    ::close(inotify_fd);
    return std::unexpected(reason);
  }
  return std::unique_ptr<InotifyStream>(new InotifyStream(inotify_fd, stop_fd, std::move(descends)));
}

InotifyStream::InotifyStream(int inotify_fd, int stop_fd, PathFilter descends)
    : m_inotify_fd(inotify_fd), m_stop_fd(stop_fd), m_descends(std::move(descends)) {}

InotifyStream::~InotifyStream() {
  // Not joinable when start was not called or failed; then there is no thread to wake.
  if (m_reader.joinable()) {
    const std::uint64_t one = 1;
    // eventfd writes of 8 bytes do not fail short; a failure would leave the reader polling, so
    // it is checked.
    if (::write(m_stop_fd, &one, sizeof one) != sizeof one) std::terminate();
    m_reader.join();
  }
  ::close(m_inotify_fd);
  ::close(m_stop_fd);
}

std::expected<void, std::string> InotifyStream::add_root(const std::filesystem::path& root) {
  const int wd = ::inotify_add_watch(m_inotify_fd, root.c_str(), event_mask);
  if (wd < 0) return std::unexpected(last_error());
  m_folders[wd] = root;
  m_roots[wd] = root;
  // No list is passed: what exists before the start is not a change.
  watch_tree(root, root, nullptr);
  return {};
}

// The caller has already put a watch on `folder`, so an entry made during the listing appears in
// the listing, as an event, or in both.
void InotifyStream::watch_tree(const std::filesystem::path& root,
                               const std::filesystem::path& folder,
                               std::vector<std::filesystem::path>* found) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;  // gone already, or unreadable: its parent's events still arrive
  for (const auto& entry : entries) {
    // Noted before the checks below, so files and folders that get no watch are reported too.
    if (found != nullptr) found->push_back(entry.path());
    if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
    std::filesystem::path relative;
    if (!worktree::lies_under(entry.path(), root, &relative)) continue;
    if (m_descends && !m_descends(relative)) continue;
    const int wd = ::inotify_add_watch(m_inotify_fd, entry.path().c_str(), event_mask);
    if (wd < 0) continue;  // out of watches or a race with removal: the folder goes unwatched
    m_folders[wd] = entry.path();
    m_roots[wd] = root;
    watch_tree(root, entry.path(), found);
  }
}

std::expected<void, std::string> InotifyStream::start(StreamSink sink) {
  try {
    m_reader = std::thread([this, sink = std::move(sink)] {
      diagnostics::use_signal_stack_on_this_thread();
      read_loop(sink);
    });
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

void InotifyStream::read_loop(const StreamSink& sink) {
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    pollfd fds[2] = {{m_inotify_fd, POLLIN, 0}, {m_stop_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before reading, so events still queued at a stop are dropped.
    if (fds[1].revents != 0) return;
    while (true) {
      const ssize_t length = ::read(m_inotify_fd, buffer, sizeof buffer);
      // The descriptor does not block: once the queue is drained, read fails and control returns
      // to poll.
      if (length <= 0) break;
      handle(buffer, static_cast<std::size_t>(length), sink);
    }
  }
}

void InotifyStream::handle(const char* buffer, std::size_t length, const StreamSink& sink) {
  std::vector<std::filesystem::path> changed;
  for (std::size_t offset = 0; offset < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
    // Records vary in length: the 16-byte header with a 16-byte name field moves the offset by 32.
    offset += sizeof(inotify_event) + event->len;
    // Tested before the lookup because an overflow event carries descriptor -1, which matches no
    // folder.
    if ((event->mask & IN_Q_OVERFLOW) != 0) {
      sink.overflowed();
      continue;
    }
    const auto folder = m_folders.find(event->wd);
    if (folder == m_folders.end()) continue;
    // The kernel sends this when a watch has ended, so its entries are dropped.
    if ((event->mask & IN_IGNORED) != 0) {
      m_folders.erase(event->wd);
      m_roots.erase(event->wd);
      continue;
    }
    // Without a name the event concerns the watched folder itself. Building a string from the name
    // stops at the first null and so leaves out the padding.
    const std::filesystem::path path =
        event->len > 0 ? folder->second / std::string(event->name) : folder->second;
    changed.push_back(path);
    const bool new_folder =
        (event->mask & IN_ISDIR) != 0 && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
    if (!new_folder) continue;
    const std::filesystem::path root = m_roots[event->wd];
    std::filesystem::path relative;
    if (!worktree::lies_under(path, root, &relative)) continue;
    if (m_descends && !m_descends(relative)) continue;
    // For a folder that is already watched, inotify returns its existing descriptor, so a move
    // inside the tree replaces the old path in the maps.
    const int wd = ::inotify_add_watch(m_inotify_fd, path.c_str(), event_mask);
    if (wd < 0) continue;
    m_folders[wd] = path;
    m_roots[wd] = root;
    // What was created inside before the watch existed produced no events of its own.
    watch_tree(root, path, &changed);
  }
  if (!changed.empty()) sink.changed(changed);
}

}  // namespace mq::git::watcher
