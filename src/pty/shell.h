// Plain shells in pseudo-terminals: one thread terminal per thread (in the folder of its
// chain-runner run) and any number of consoles (on a project's folder or a thread's session
// folder), with the sinks that turn their output into window events.
#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app.h"
#include "pty/session.h"
#include "util/core_error.h"
#include "util/json_read.h"
#include "util/poisonable_mutex.h"

namespace mq::pty::shell {

// What a console was opened for: {"kind": "project", "projectId"} or {"kind": "thread", "threadId"}.
struct ConsoleSubject {
  enum class Kind : std::uint8_t { project, thread };
  Kind kind = Kind::project;
  std::string id;
  friend bool operator==(const ConsoleSubject&, const ConsoleSubject&) = default;
};
// An unknown kind, a missing tag or a missing id key fails; other keys are ignored.
[[nodiscard]] util::json::Status read_json(util::json::Node node, ConsoleSubject& out);

// The registry's key: a thread's terminal, or one console.
struct Subject {
  enum class Kind : std::uint8_t { terminal, console };
  Kind kind = Kind::terminal;
  std::string id;
  friend auto operator<=>(const Subject&, const Subject&) = default;
};

struct TerminalSize {
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
};
void to_json(nlohmann::ordered_json& json, const TerminalSize& size);

struct ConsoleStarted {
  std::string console_id;
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
  std::string folder;
};
void to_json(nlohmann::ordered_json& json, const ConsoleStarted& started);

// One live shell.
struct Open {
  std::shared_ptr<session::PtySession> session;
  std::optional<ConsoleSubject> subject;
  std::filesystem::path folder;
};

// The program of a shell: the preference trimmed when not blank, else SHELL as it is when valid
// UTF-8 and not blank. Failure: terminalNoShell carrying "SHELL".
[[nodiscard]] std::expected<std::string, CoreError> shell_program(const std::optional<std::string>& preference);

// Shared state. One lock over the map, held only to look up, insert and remove: starts, writes,
// kills and waits run outside it (except the kills of shutdown_all). Any thread.
class ShellRegistry {
 public:
  // Starts the thread's terminal unless one is there (then answers the size and starts nothing).
  [[nodiscard]] std::expected<TerminalSize, CoreError> open(std::string_view thread_id, const std::filesystem::path& folder,
                                                            const std::optional<std::string>& shell, std::uint16_t cols,
                                                            std::uint16_t rows, session::SessionSink sink);
  // Takes the next console number (also when the start then fails) and starts the console.
  [[nodiscard]] std::expected<ConsoleStarted, CoreError> open_console(const ConsoleSubject& subject,
                                                                      const std::filesystem::path& folder,
                                                                      const std::optional<std::string>& shell,
                                                                      std::uint16_t cols, std::uint16_t rows,
                                                                      session::SessionSink sink);
  [[nodiscard]] std::expected<TerminalSize, CoreError> open_subject(const Subject& subject,
                                                                    std::optional<ConsoleSubject> console,
                                                                    const std::filesystem::path& folder,
                                                                    const std::optional<std::string>& shell,
                                                                    std::uint16_t cols, std::uint16_t rows,
                                                                    session::SessionSink sink);

  // Failures: sessionNotFound, poisoned, the session's own.
  [[nodiscard]] std::expected<void, CoreError> write(std::string_view thread_id, std::string_view text);
  [[nodiscard]] std::expected<void, CoreError> write_console(std::string_view console_id, std::string_view text);
  [[nodiscard]] std::expected<void, CoreError> resize(std::string_view thread_id, std::uint16_t cols, std::uint16_t rows);
  [[nodiscard]] std::expected<void, CoreError> resize_console(std::string_view console_id, std::uint16_t cols,
                                                              std::uint16_t rows);

  // The closers ignore a poisoned lock.
  [[nodiscard]] std::optional<Open> take(const Subject& subject);
  void close(std::string_view thread_id);
  void close_console(std::string_view console_id);
  // None when the thread has no terminal; else whether its end came within `limit`.
  [[nodiscard]] std::optional<bool> close_and_wait(std::string_view thread_id,
                                                   std::chrono::milliseconds limit = std::chrono::seconds(2));
  void close_thread_consoles(std::string_view thread_id);
  // True when every closed console ended within `limit` (waited one after another).
  [[nodiscard]] bool close_thread_consoles_and_wait(std::string_view thread_id,
                                                    std::chrono::milliseconds limit = std::chrono::seconds(2));
  // The consoles on the project and on any of the listed threads.
  void close_project_consoles(std::string_view project_id, const std::vector<std::string>& thread_ids);

  // (thread id, folder) per console of a thread / per thread terminal; empty when poisoned.
  [[nodiscard]] std::vector<std::pair<std::string, std::filesystem::path>> thread_consoles_in();
  [[nodiscard]] std::vector<std::pair<std::string, std::filesystem::path>> open_in();
  // At exit, twice-safe: kills every shell and empties the map.
  void shutdown_all();

 private:
  [[nodiscard]] std::expected<std::shared_ptr<session::PtySession>, CoreError> find(const Subject& subject);
  template <class Matches>
  [[nodiscard]] std::vector<Open> take_consoles(Matches&& matches);

  std::atomic<std::uint64_t> m_console_counter{0};
  util::PoisonableMutex m_lock;
  // Guarded by m_lock.
  std::map<Subject, Open> m_open;
};

// terminal_output {threadId, data, sentAt} and console_output {consoleId, data}; every other event
// is dropped.
[[nodiscard]] session::SessionSink terminal_sink(lib::App& app);
[[nodiscard]] session::SessionSink console_sink(lib::App& app);

}  // namespace mq::pty::shell
