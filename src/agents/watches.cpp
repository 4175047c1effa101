// The armed marks of every thread, and the emitter of their changes to the window.
#include "agents/waiting.h"

#include "diagnostics/diagnostics.h"
#include "lib/event_switch.h"
#include "lib/payloads.h"

namespace mq::agents::waiting {

// Keeps the armed file watches of each thread in a map under a lock, and sends their changes to
// the window as events. Arming first disarms the thread, so marks that were set are reported
// cleared before the new watches are mounted and report their own state. Disarming reports the
// cleared marks, while clear drops everything silently. arm_waiting and drop_waiting tie this to
// the application by passing an emitter that sends one event per change.
void Watches::arm(std::string_view thread_id, const MarkFiles& files, const std::filesystem::path& root,
                  const Emitter& emit) {
  disarm(thread_id, emit);
  Armed armed{.waiting = mount(thread_id, files.waiting_file, root, Fact::waiting, emit),
              .working = mount(thread_id, files.working_file, root, Fact::working, emit)};
  // A thread without a usable mark file gets no entry and so does not appear in marks.
  if (!armed.waiting && !armed.working) return;
  auto guard = m_lock.lock();
  if (!guard) return;  // the new watches are dropped, which stops them
  m_armed.insert_or_assign(std::string(thread_id), std::move(armed));
}

void Watches::disarm(std::string_view thread_id, const Emitter& emit) {
  bool waiting = false;
  bool working = false;
  {
    auto guard = m_lock.lock();
    if (!guard) return;
    auto found = m_armed.find(thread_id);
    if (found == m_armed.end()) return;
    // The state is read before the erase, which destroys the watches that know it.
    waiting = found->second.waiting && found->second.waiting->present();
    working = found->second.working && found->second.working->present();
    m_armed.erase(found);
  }
  // Reports go out after the lock is released, so an emitter that calls back into this object does
  // not meet a lock held by its own thread.
  if (waiting) emit(thread_id, Fact::waiting, false);
  if (working) emit(thread_id, Fact::working, false);
}

std::vector<lib::AgentMark> Watches::marks() {
  auto guard = m_lock.lock();
  if (!guard) return {};
  std::vector<lib::AgentMark> marks;
  for (const auto& [id, armed] : m_armed) {
    marks.push_back(lib::AgentMark{.thread_id = id,
                                   .waiting = armed.waiting && armed.waiting->present(),
                                   .working = armed.working && armed.working->present()});
  }
  return marks;  // the map keeps the ids in byte order
}

void Watches::clear() {
  // The other methods give up when the lock reports a failure; clearing goes on, so the watches
  // are dropped in that case too.
  auto guard = m_lock.lock_ignoring_poison();
  m_armed.clear();
}

// The emitter holds a reference to the application, which must outlive it.
Emitter waiting_emitter(lib::App& app) {
  return [&app](std::string_view thread_id, Fact fact, bool present) {
    lib::events::run_if_on([&] {
      const std::string id(thread_id);
      const auto failed =
          fact == Fact::waiting
              ? app.emit("agent_waiting_changed", nlohmann::ordered_json(lib::AgentWaitingPayload{.thread_id = id, .waiting = present}))
              : app.emit("agent_working_changed", nlohmann::ordered_json(lib::AgentWorkingPayload{.thread_id = id, .working = present}));
      // A failed emit is only logged; the change is not sent again.
      if (failed) diagnostics::warned("[ipc] an agent mark change could not be emitted: " + *failed);
    });
  };
}

void arm_waiting(lib::App& app, std::string_view thread_id, const MarkFiles& files, const std::filesystem::path& root) {
  app.get<Watches>().arm(thread_id, files, root, waiting_emitter(app));
}

void drop_waiting(lib::App& app, std::string_view thread_id) { app.get<Watches>().disarm(thread_id, waiting_emitter(app)); }

}  // namespace mq::agents::waiting
