// The agent-session registry and the agent-session sink.
#include "pty/registry.h"

#include <algorithm>
#include <thread>

#include "agents/waiting.h"
#include "diagnostics/diagnostics.h"
#include "lib/event_switch.h"
#include "lib/payloads.h"
#include "util/result.h"

namespace mq::pty::registry {
namespace {

using namespace std::chrono_literals;

// Owns the running agent sessions by thread id and reports what they do to the window. Callers
// insert a session, reach it through a shared pointer copied out under the lock, and take it out
// again by id or all together at exit. Events travel the other way: a session calls its sink,
// which emits a window event and, when the session has ended, first updates the thread's state. An
// end event does not take the session out of the map; that needs a removal.
void wait_for_closes() {
  const auto deadline = std::chrono::steady_clock::now() + 1500ms;
  while (session::pending_closes().load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
}

void warn_emit(const std::optional<std::string>& failed) {
  if (failed) diagnostics::warned("[ipc] a session event could not be emitted: " + *failed);
}

// Shared by normal exits and failed launches, which differ only in their event names. The window
// event goes out last, so a listener that reacts to it finds the waiting mark dropped and the
// thread's state already updated. A missing code is recorded as JSON null.
void ended(lib::App& app, std::string_view event_name, std::string_view window_event, const std::string& id,
           std::optional<std::int32_t> code) {
  diagnostics::session(id, event_name, {{"code", code ? nlohmann::ordered_json(*code) : nlohmann::ordered_json()}});
  agents::waiting::drop_waiting(app, id);
  note_session_ended(app, id);
  warn_emit(app.emit(window_event, nlohmann::ordered_json(lib::ExitPayload{.thread_id = id, .code = code})));
}

}  // namespace

std::expected<void, CoreError> SessionRegistry::insert(std::unique_ptr<Session> session) {
  // Declared before the guard and so destroyed after it: a refused duplicate is closed once the
  // lock is free.
  std::shared_ptr<Session> added(std::move(session));
  MQ_ASSIGN_OR_RETURN(auto guard, m_lock.lock());
  if (m_sessions.contains(added->id())) return std::unexpected(CoreError::session_exists(added->id()));
  m_sessions.emplace(added->id(), std::move(added));
  return {};
}

std::expected<void, CoreError> SessionRegistry::remove(std::string_view id) {
  MQ_ASSIGN_OR_RETURN(auto guard, m_lock.lock());
  auto found = m_sessions.find(id);
  if (found == m_sessions.end()) return std::unexpected(CoreError::session_not_found(std::string(id)));
  // Killed explicitly because the erase drops only the map's reference, and a write in progress
  // may keep the session object alive for longer.
  found->second->kill();
  m_sessions.erase(found);  // closes it, unless a write in progress still holds it
  return {};
}

std::expected<bool, CoreError> SessionRegistry::remove_and_wait(std::string_view id, std::chrono::milliseconds limit) {
  // Lives outside the locked block so that the kill and the wait run without the lock. From the
  // erase on, the id is free, and a new session may be inserted under it while the old one is
  // still ending.
  std::shared_ptr<Session> taken;
  {
    MQ_ASSIGN_OR_RETURN(auto guard, m_lock.lock());
    auto found = m_sessions.find(id);
    if (found == m_sessions.end()) return std::unexpected(CoreError::session_not_found(std::string(id)));
    taken = std::move(found->second);
    m_sessions.erase(found);
  }
  taken->kill();
  return taken->wait_ended(limit);
}

std::expected<std::shared_ptr<SessionRegistry::Session>, CoreError> SessionRegistry::find(std::string_view id) {
  MQ_ASSIGN_OR_RETURN(auto guard, m_lock.lock());
  auto found = m_sessions.find(id);
  if (found == m_sessions.end()) return std::unexpected(CoreError::session_not_found(std::string(id)));
  // The copied pointer keeps the session alive after the lock is released, even if another thread
  // removes it meanwhile.
  return found->second;
}

std::size_t SessionRegistry::live() {
  auto guard = m_lock.lock();
  return guard ? m_sessions.size() : 0;
}

std::vector<std::string> SessionRegistry::thread_ids() {
  auto guard = m_lock.lock();
  if (!guard) return {};
  std::vector<std::string> ids;
  for (const auto& [id, session] : m_sessions) ids.push_back(id);
  return ids;  // the map keeps them in byte order
}

void SessionRegistry::shutdown_all() {
  {
    // A poisoned lock must not stop the exit from ending the children, so it is taken regardless.
    auto guard = m_lock.lock_ignoring_poison();
    // Leaves the map empty, so a second call finds nothing to kill.
    auto sessions = std::exchange(m_sessions, {});
    for (auto& [id, session] : sessions) session->kill();
    sessions.clear();
  }
  wait_for_closes();
}

session::SessionSink agent_session_sink(lib::App& app) {
  return [&app](session::SessionEvent event) {
    lib::events::run_if_on([&] {
      if (auto* output = std::get_if<session::Output>(&event)) {
        const std::int64_t sent_at = lib::now_micros();
        const auto started = std::chrono::steady_clock::now();
        // Measured before the text is moved into the payload, after which its size could no longer
        // be relied on.
        const std::size_t bytes = output->text.size();
        const auto failed = app.emit("session_output", nlohmann::ordered_json(lib::OutputPayload{
                                                           .thread_id = output->id, .data = std::move(output->text), .sent_at = sent_at}));
        diagnostics::note_output(output->id, bytes, std::chrono::steady_clock::now() - started);
        warn_emit(failed);
      } else if (auto* exit = std::get_if<session::Exit>(&event)) {
        ended(app, "exit", "session_exit", exit->id, exit->code);
      } else if (auto* failed = std::get_if<session::LaunchFailed>(&event)) {
        ended(app, "launch-failed", "session_launch_failed", failed->id, failed->code);
      }
    });
  };
}

}  // namespace mq::pty::registry
