// Stand-in types for the pieces of shared state whose subsystems are not built yet.
//
// Each type below carries the name the owning subsystem will give it and only the operations that
// start-up and the exit clean-up call, doing nothing. When a subsystem lands, it deletes its type
// here and lib/shared_state.h includes the real header instead; nothing else in src/lib changes.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/core_error.h"

namespace mq::runs::registry {
struct RunRegistry {
  [[nodiscard]] static std::shared_ptr<RunRegistry> load() { return std::make_shared<RunRegistry>(); }
  void shutdown_all() {}
  // The thread's runs: none.
  [[nodiscard]] std::expected<std::vector<std::string>, CoreError> list(std::string_view /*thread_id*/) const {
    return std::vector<std::string>{};
  }
  void shutdown_thread(std::string_view /*thread_id*/) {}
};
struct TaskLaunches {};
}  // namespace mq::runs::registry

namespace mq::pty::shell {
struct ShellRegistry {
  void shutdown_all() {}
  void close(std::string_view /*thread_id*/) {}
  void close_thread_consoles(std::string_view /*thread_id*/) {}
  void close_project_consoles(std::string_view /*project_id*/,
                              const std::vector<std::string>& /*thread_ids*/) {}
};
}  // namespace mq::pty::shell

namespace mq {
struct WatchedTasks {};
}  // namespace mq

namespace mq::developments::destroy {
struct Deleting {};
}  // namespace mq::developments::destroy

namespace mq::agents::waiting {
struct Watches {
  void clear() {}
};
}  // namespace mq::agents::waiting

namespace mq::projects {
struct ProjectRegistry {};
}  // namespace mq::projects

namespace mq::worktrees::orphans {
struct Removing {};
}  // namespace mq::worktrees::orphans

namespace mq::tasks::delivery {
struct Delivery {
  [[nodiscard]] static Delivery load() { return {}; }
};
}  // namespace mq::tasks::delivery

namespace mq::request_history {
struct RequestHistoryStore {};
}  // namespace mq::request_history
