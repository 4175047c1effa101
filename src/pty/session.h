// One child program in a pseudo-terminal of its own: agents, thread terminals, consoles and runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <sys/types.h>

#include "util/core_error.h"

namespace mq::pty::session {

// Decoded output of the terminal: one read, or several reads that came within the merge window.
struct Output {
  std::string id;
  std::string text;
  friend bool operator==(const Output&, const Output&) = default;
};
// The child ended. No code when it was ended by a signal or waiting for it failed.
struct Exit {
  std::string id;
  std::optional<std::int32_t> code;
  friend bool operator==(const Exit&, const Exit&) = default;
};
// Never raised by a session: only the relaunch wrapper turns an Exit into it.
struct LaunchFailed {
  std::string id;
  std::optional<std::int32_t> code;
  friend bool operator==(const LaunchFailed&, const LaunchFailed&) = default;
};
using SessionEvent = std::variant<Output, Exit, LaunchFailed>;

// Receives a session's events, from its reader and waiter threads, possibly at the same time: an
// implementation must be callable from several threads at once. Copies share what they capture.
using SessionSink = std::function<void(SessionEvent)>;

// Forwards every event to `inner`, except Exit while `silenced` is set.
[[nodiscard]] SessionSink silenceable(std::shared_ptr<std::atomic<bool>> silenced, SessionSink inner);

// Whether written bytes are the user's input rather than replies that a terminal emulator sends by
// itself: false only for empty bytes and for bytes made wholly of complete control sequences
// (ESC "[" parameters final) and control strings (ESC P/X/]/^/_ … BEL or ESC "\").
[[nodiscard]] bool is_real_input(std::string_view bytes);

// Session closes still releasing their terminal; the exit waits for it to reach 0.
[[nodiscard]] std::atomic<std::uint32_t>& pending_closes();

struct SpawnRequest {
  // The session's id: a thread id, a console id, a run id.
  std::string id;
  // A path, or a bare name looked up on the PATH of the child's environment as execvp does.
  std::string program;
  std::vector<std::string> args;
  // Added to (or replacing) the inherited environment, in order: a later pair of a name wins.
  std::vector<std::pair<std::string, std::string>> env;
  // Removed after `env` is applied.
  std::vector<std::string> env_remove;
  std::optional<std::filesystem::path> cwd;
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
  SessionSink sink;
  // Answer the cursor-position query ESC "[6n" with row 1, column 1 (shells and runs).
  bool answer_cursor = false;
  // Let go of the terminal as soon as the child's end is seen, before Exit is reported, instead of
  // when the session is dropped: for an owner that keeps ended sessions around (a shell whose user
  // typed `exit`), which would otherwise hold two descriptors each. Writes and resizes after that
  // fail.
  bool release_at_end = false;
};

struct Shared;  // the parts the session shares with its threads

// Owned by one registry; destroying it closes the session (see ~PtySession). Thread-safe: write,
// resize and kill may be called from any thread, also concurrently.
class PtySession {
 public:
  // Starts the program and the reader and waiter threads. Failures: rootMissing (cwd is not a
  // folder), ptyError, spawnFailed (nothing started, no thread), ioError (a thread could not be
  // started; the child is ended).
  [[nodiscard]] static std::expected<std::unique_ptr<PtySession>, CoreError> spawn_program(SpawnRequest request);

  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  // Kills the child, then hands the terminal to a closer thread; never joins or waits for the
  // session's own threads, so it may run on one of them.
  ~PtySession();

  [[nodiscard]] const std::string& id() const { return m_id; }
  [[nodiscard]] pid_t pid() const { return m_pid; }

  // Writes all bytes into the terminal. The terminal has to take them within 2 s, else ioError
  // "the terminal did not take the input within 2 s" (so a program that stops reading cannot hold
  // its caller). True when these bytes were the session's first real input. Failures: poisoned,
  // ioError.
  [[nodiscard]] std::expected<bool, CoreError> write(std::string_view bytes);
  // Failure: ptyError.
  [[nodiscard]] std::expected<void, CoreError> resize(std::uint16_t cols, std::uint16_t rows);
  // Sends SIGHUP to the child's process group while the child is not yet reaped. Never fails.
  void kill();

  [[nodiscard]] bool received_input() const { return m_received_input.load(); }
  // Set by a restart just before the session is removed, so its end is not reported.
  void silence() { m_silenced->exchange(true); }
  // True once the child has been waited for: its program has ended, whoever ended it.
  [[nodiscard]] bool has_ended() const;
  // Waits until the child has been waited for, at most `limit`; true when it has.
  [[nodiscard]] bool wait_ended(std::chrono::milliseconds limit) const;

 private:
  PtySession(std::string id, pid_t pid, std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<bool>> silenced)
      : m_id(std::move(id)), m_pid(pid), m_shared(std::move(shared)), m_silenced(std::move(silenced)) {}

  std::string m_id;
  pid_t m_pid;
  std::shared_ptr<Shared> m_shared;
  std::shared_ptr<std::atomic<bool>> m_silenced;
  std::atomic<bool> m_received_input{false};
};

}  // namespace mq::pty::session
