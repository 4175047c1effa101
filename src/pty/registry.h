// The live agent sessions, one per thread, and the sink that turns their events into window events.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/app.h"
#include "pty/session.h"
#include "util/core_error.h"
#include "util/poisonable_mutex.h"

namespace mq::pty::registry {

// Shared state: one lock over a map from thread id to session. The lock is held only to find,
// insert or take out a session: writes, waits and closes run outside it, so one session that
// stops reading cannot hold up the others or the exit. Any thread.
class SessionRegistry {
  template <class T>
  struct is_expected : std::false_type {};
  template <class T>
  struct is_expected<std::expected<T, CoreError>> : std::true_type {};

 public:
  using Session = session::PtySession;

  // Failures: sessionExists (the newcomer is closed; the running one stays), poisoned.
  [[nodiscard]] std::expected<void, CoreError> insert(std::unique_ptr<Session> session);
  // Takes the session out, kills and closes it without waiting. Failures: sessionNotFound, poisoned.
  [[nodiscard]] std::expected<void, CoreError> remove(std::string_view id);
  // Takes the session out, kills it and waits up to `limit` for its child to end, then closes it:
  // true when it ended in time. Failures: sessionNotFound, poisoned.
  [[nodiscard]] std::expected<bool, CoreError> remove_and_wait(std::string_view id,
                                                               std::chrono::milliseconds limit = std::chrono::seconds(2));
  // Runs `op(session)` on the live session, after the map's lock is released. An `op` returning
  // std::expected<T, CoreError> gives that; one returning T gives std::expected<T, CoreError>
  // (void included). Failures: sessionNotFound, poisoned.
  template <class Op>
  [[nodiscard]] auto with_session(std::string_view id, Op&& op) {
    using Answer = std::invoke_result_t<Op, Session&>;
    if constexpr (is_expected<Answer>::value) {
      auto found = find(id);
      if (!found) return Answer(std::unexpect, std::move(found).error());
      return std::forward<Op>(op)(**found);
    } else if constexpr (std::is_void_v<Answer>) {
      auto found = find(id);
      if (!found) return std::expected<void, CoreError>(std::unexpect, std::move(found).error());
      std::forward<Op>(op)(**found);
      return std::expected<void, CoreError>();
    } else {
      auto found = find(id);
      if (!found) return std::expected<Answer, CoreError>(std::unexpect, std::move(found).error());
      return std::expected<Answer, CoreError>(std::forward<Op>(op)(**found));
    }
  }
  // 0 when the lock is poisoned.
  [[nodiscard]] std::size_t live();
  // Sorted; empty when the lock is poisoned.
  [[nodiscard]] std::vector<std::string> thread_ids();
  // At exit, twice-safe: kills and closes every session, then waits (polling every 20 ms, at most
  // 1.5 s) until no terminal is still being released.
  void shutdown_all();

 private:
  [[nodiscard]] std::expected<std::shared_ptr<Session>, CoreError> find(std::string_view id);

  util::PoisonableMutex m_lock;
  // Guarded by m_lock. Shared so that a write in progress keeps its session alive.
  std::map<std::string, std::shared_ptr<Session>, std::less<>> m_sessions;
};

// The sink of one agent session: session_output, session_exit and session_launch_failed, with
// their diagnostics records and the end-of-session bookkeeping. Never fails.
[[nodiscard]] session::SessionSink agent_session_sink(lib::App& app);

// The work facts of a thread whose session ended, and its recomputed state.
void note_session_ended(lib::App& app, std::string_view thread_id);

}  // namespace mq::pty::registry
