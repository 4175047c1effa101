// Waiting and working marks: an agent's hooks create a mark file while it waits for the user or
// works, and remove it after. Each armed mark is watched on one folder by a thread of its own;
// every change of the file's existence is reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app.h"
#include "lib/results.h"
#include "util/poisonable_mutex.h"

namespace mq::agents::waiting {

enum class Fact : std::uint8_t { waiting = 0, working = 1 };

// Told of each change of a mark: (thread id, which mark, set or not). Any thread.
using Emitter = std::function<void(std::string_view thread_id, Fact fact, bool present)>;

// The mark files a profile declares, relative to the session's folder.
struct MarkFiles {
  std::optional<std::string> waiting_file;
  std::optional<std::string> working_file;
};

struct WatchState;  // shared with the watch's thread

// One armed mark file. Dropping it stops its thread (at its next wait) without a report.
class Watch {
 public:
  explicit Watch(std::shared_ptr<WatchState> state) : m_state(std::move(state)) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch();
  [[nodiscard]] bool present() const;

 private:
  std::shared_ptr<WatchState> m_state;
};

// Sets up one watch: none when no path is declared, when it does not resolve inside `root`
// (silently), or when it cannot be watched (warned). A mark file already there is reported set
// at once.
[[nodiscard]] std::unique_ptr<Watch> mount(std::string_view thread_id, const std::optional<std::string>& relative,
                                           const std::filesystem::path& root, Fact fact, const Emitter& emit);

// Shared state: the armed marks of each thread. The lock is held only over the map; watches are
// set up before it is taken and clearing reports are made after it is released. Any thread.
class Watches {
 public:
  // Disarms the thread (reporting its set marks as cleared), then mounts its waiting and working
  // watches.
  void arm(std::string_view thread_id, const MarkFiles& files, const std::filesystem::path& root, const Emitter& emit);
  // Removes the thread's watches, then reports the marks that were set as cleared (waiting, then
  // working). No mark file is removed.
  void disarm(std::string_view thread_id, const Emitter& emit);
  // One per armed thread, sorted by thread id; empty when the lock is poisoned.
  [[nodiscard]] std::vector<lib::AgentMark> marks();
  // At exit: drops every watch without a report.
  void clear();

 private:
  struct Armed {
    std::unique_ptr<Watch> waiting;
    std::unique_ptr<Watch> working;
  };
  util::PoisonableMutex m_lock;
  // Guarded by m_lock.
  std::map<std::string, Armed, std::less<>> m_armed;
};

// agent_waiting_changed / agent_working_changed to the window.
[[nodiscard]] Emitter waiting_emitter(lib::App& app);
void arm_waiting(lib::App& app, std::string_view thread_id, const MarkFiles& files, const std::filesystem::path& root);
void drop_waiting(lib::App& app, std::string_view thread_id);

}  // namespace mq::agents::waiting
