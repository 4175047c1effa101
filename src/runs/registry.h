// The run registry: every run of this execution under its ordinal, live or ended, with its
// pseudo-terminal session while it runs; and the task launches, one chain launch per (task,
// identifier) at a time.
//
// Locks: the table lock is taken before the counter lock and never the other way; the task
// launches have their own lock, never nested with the registry's. Every write of `runs.json`
// happens under the table lock. Any thread may call every operation.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pty/session.h"
#include "repo_commands/command_spec.h"
#include "util/core_error.h"
#include "util/poisonable_mutex.h"

namespace mq::runs::registry {

// The highest ordinal a run can have: the largest whole number the window's JavaScript holds
// exactly, for an ordinal travels there as a JSON number. runs.json holds none beyond it.
inline constexpr std::uint64_t max_ordinal = (std::uint64_t{1} << 53) - 1;

// How a run ended: not yet, without a code (a signal, or its process belonged to an earlier
// execution), or with the code.
struct Exit {
  bool ended = false;
  std::optional<std::int32_t> code;
  [[nodiscard]] static Exit running() { return {}; }
  [[nodiscard]] static Exit with(std::optional<std::int32_t> code) { return {.ended = true, .code = code}; }
  friend bool operator==(const Exit&, const Exit&) = default;
};

// The outward form of a run (also the record of a noted run in `runs.json`).
struct RunState {
  std::uint64_t ordinal = 0;
  std::string thread_id;
  commands::RunKind kind = commands::RunKind::build;
  std::string root;
  std::optional<std::string> identifier;
  std::string started_at;
  Exit exit;
  // Where a chain's finish stopped (2 the runner's verdict, 3 publication, 4 proposal or merge):
  // without it an approved chain that could not be brought home reads like a killed one.
  std::optional<std::uint64_t> step;
  friend bool operator==(const RunState&, const RunState&) = default;
};

// Keys in order; `identifier` omitted when absent; `exitCode` omitted while running, null when
// ended without a code; `step` omitted when absent.
void to_json(nlohmann::ordered_json& json, const RunState& state);

struct Entry {
  std::unique_ptr<pty::session::PtySession> session;
  std::string thread_id;
  commands::RunKind kind = commands::RunKind::build;
  std::filesystem::path root;
  std::string started_at;
  std::optional<std::string> identifier;
  Exit exit;
  std::optional<std::uint64_t> step;  // a chain's, once its finish ran
  [[nodiscard]] bool live() const { return !exit.ended; }
  [[nodiscard]] bool killable() const { return live() && session != nullptr; }
};

// Time limits of the registry, shortened by tests.
struct Limits {
  // How long shutdown_thread waits for each killed run's child to be reaped.
  std::chrono::milliseconds shutdown_wait{2000};
  // How long a killed run's process group has after the hang-up before it is killed outright.
  std::chrono::milliseconds kill_grace{2000};
};

class RunRegistry {
 public:
  // A registry that persists nothing (no application home).
  RunRegistry() = default;
  explicit RunRegistry(std::optional<std::filesystem::path> file, Limits limits = {})
      : m_file(std::move(file)), m_limits(limits) {}
  RunRegistry(const RunRegistry&) = delete;
  RunRegistry& operator=(const RunRegistry&) = delete;

  // At start-up: `<application home>/runs.json`, or nothing persisted without a home.
  [[nodiscard]] static std::shared_ptr<RunRegistry> load();
  // The noted runs of the file enter as ended; the counter continues above every ordinal the
  // file remembers.
  [[nodiscard]] static std::shared_ptr<RunRegistry> load_in(const std::filesystem::path& file, Limits limits = {});

  // A new ordinal for a run about to start: above every ordinal this registry handed out and, for
  // a chain-runner run, every one `runs.json` holds. runAlreadyLive {kind} when a build, run or
  // test of that kind is live in the thread (chain-runner runs are never refused); ioError when
  // no ordinal up to max_ordinal is left; poisoned.
  [[nodiscard]] std::expected<std::uint64_t, CoreError> reserve(const std::string& thread_id, commands::RunKind kind,
                                                                const std::filesystem::path& root,
                                                                const std::string& started_at,
                                                                std::optional<std::string> identifier);
  // Gives the reserved run its session. An entry that vanished meanwhile drops the session (ending
  // its process) and fails with runAlreadyLive {kind "vzk"}, whatever the run's kind.
  [[nodiscard]] std::expected<void, CoreError> attach(std::uint64_t ordinal,
                                                      std::unique_ptr<pty::session::PtySession> session);
  // Records the exit (and a chain's finishing step), drops the session, then notes the run. May run
  // on the session's own waiter thread: dropping a session never joins that session's threads.
  // Never fails.
  void finished(std::uint64_t ordinal, std::optional<std::int32_t> code,
                std::optional<std::uint64_t> step = std::nullopt);
  // Forgets the run (ending its process when it has one); a chain-runner run leaves the file too.
  void release(std::uint64_t ordinal);
  // Writes "stop\r" into every live run of that thread and kind; the first failed write is the
  // result.
  [[nodiscard]] std::expected<void, CoreError> interrupt(const std::string& thread_id, commands::RunKind kind);
  // Hangs up every live run of that thread and kind; the exit arrives through the run's sink. A
  // process group still alive after the grace is killed outright.
  [[nodiscard]] std::expected<void, CoreError> kill(const std::string& thread_id, commands::RunKind kind);
  // All runs, or one thread's, by ordinal.
  [[nodiscard]] std::expected<std::vector<RunState>, CoreError> list(
      const std::optional<std::string>& thread_id = std::nullopt);
  [[nodiscard]] std::optional<std::filesystem::path> root_of(std::uint64_t ordinal);
  // Ends and removes every run of the thread, waiting for each live one (at most the shutdown
  // wait each) under the lock. `runs.json` is left as it is.
  void shutdown_thread(const std::string& thread_id);
  // Ends every run without waiting and empties the table; `runs.json` is left as it is. Safe to
  // call twice.
  void shutdown_all();

 private:
  void note(std::uint64_t ordinal, const Entry& entry);
  void hang_up(pty::session::PtySession& session) const;

  std::optional<std::filesystem::path> m_file;
  Limits m_limits;
  util::PoisonableMutex m_table_lock;
  // Guarded by m_table_lock.
  std::map<std::uint64_t, Entry> m_table;
  util::PoisonableMutex m_counter_lock;
  // Guarded by m_counter_lock.
  std::uint64_t m_counter = 0;
};

class TaskLaunches;

// One reserved launch; dropping it frees its (task, identifier) pair.
class TaskLaunch {
 public:
  TaskLaunch(std::shared_ptr<TaskLaunches> launches, std::uint64_t task, std::optional<std::string> identifier)
      : m_launches(std::move(launches)), m_task(task), m_identifier(std::move(identifier)) {}
  TaskLaunch(TaskLaunch&&) noexcept = default;
  TaskLaunch& operator=(TaskLaunch&&) = delete;
  TaskLaunch(const TaskLaunch&) = delete;
  TaskLaunch& operator=(const TaskLaunch&) = delete;
  ~TaskLaunch();

 private:
  std::shared_ptr<TaskLaunches> m_launches;
  std::uint64_t m_task;
  std::optional<std::string> m_identifier;
};

class TaskLaunches : public std::enable_shared_from_this<TaskLaunches> {
 public:
  // Without identifier: refused (taskAlreadyLaunching) while any launch of the task runs. With
  // one: refused while the task runs without identifier (taskAlreadyLaunching) or under the same
  // identifier (identifierAlreadyLaunching). Must be held by a shared_ptr.
  [[nodiscard]] std::expected<TaskLaunch, CoreError> reserve(std::uint64_t task, std::optional<std::string> identifier);

 private:
  friend class TaskLaunch;
  void free(std::uint64_t task, const std::optional<std::string>& identifier);

  util::PoisonableMutex m_lock;
  // Guarded by m_lock.
  std::set<std::pair<std::uint64_t, std::optional<std::string>>> m_set;
};

}  // namespace mq::runs::registry
