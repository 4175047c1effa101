// Linux recursive change notification: inotify watches on a tree of folders, read on one thread.
#pragma once

#include "git/watcher.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mq::git::watcher {

struct StreamSink {
  // Absolute changed paths of one read, on the reader thread.
  std::function<void(const std::vector<std::filesystem::path>&)> changed;
  // The kernel's queue overflowed: anything may have changed.
  std::function<void()> overflowed;
};

class InotifyStream {
 public:
  // Fails with the system's reason.
  [[nodiscard]] static std::expected<std::unique_ptr<InotifyStream>, std::string> open(
      PathFilter descends);
  ~InotifyStream();

  // Watches the root and every folder below it that `descends` allows. Creator's thread, before
  // `start`. Fails with the system's reason when the root itself cannot be watched.
  [[nodiscard]] std::expected<void, std::string> add_root(const std::filesystem::path& root);

  // Starts the reader thread. Fails with the system's reason.
  [[nodiscard]] std::expected<void, std::string> start(StreamSink sink);

 private:
  InotifyStream(int inotify_fd, int stop_fd, PathFilter descends);
  void watch_tree(const std::filesystem::path& root, const std::filesystem::path& folder,
                  std::vector<std::filesystem::path>* found);
  void read_loop(const StreamSink& sink);
  void handle(const char* buffer, std::size_t length, const StreamSink& sink);

  const int m_inotify_fd;
  const int m_stop_fd;
  const PathFilter m_descends;
  // Owned by the creator's thread until start, then by the reader thread alone.
  std::unordered_map<int, std::filesystem::path> m_folders;
  // The root each watched folder was reached from, for the descent filter.
  std::unordered_map<int, std::filesystem::path> m_roots;
  std::thread m_reader;
};

}  // namespace mq::git::watcher
