// The delivery loop and the handoff typing.
#include "delivery/deliver.h"

#include <fmt/format.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "delivery/order.h"
#include "delivery/state.h"
#include "diagnostics/diagnostics.h"
#include "lib/event_switch.h"
#include "lib/payloads.h"
#include "pty/agent_input.h"
#include "pty/registry.h"
#include "request_history/store.h"
#include "tasks/store.h"
#include "threads/registry.h"

namespace mq::tasks::delivery {
namespace {

using namespace std::chrono_literals;

// Types task and handoff text into live agent sessions and records what went out. A trigger
// reaches deliver_pending, which takes the thread's typing lock, loads the task register and hands
// tasks to deliver_one until it fails, none is left or the session is gone. Delivery holds the
// state shared with the rest of the program: the switches, the watermark that picks the next task,
// and the typing lock. The handoff path takes the same lock, so its text cannot mix with a task's.
// The two session-start entries run this blocking work on detached threads.
constexpr auto typing_pause = 250ms;

// An error from the write and one from with_session itself reach the caller through the same
// expected.
std::expected<void, CoreError> write_raw(lib::App& app, std::string_view thread_id, std::string_view bytes) {
  return app.get<pty::registry::SessionRegistry>().with_session(
      thread_id, [bytes](pty::session::PtySession& session) -> std::expected<void, CoreError> {
        MQ_TRY(session.write(bytes));
        return {};
      });
}

// The empty callback types nothing; only whether with_session yields a value counts.
bool has_session(lib::App& app, std::string_view thread_id) {
  return app.get<pty::registry::SessionRegistry>().with_session(thread_id, [](pty::session::PtySession&) {}).has_value();
}

// One task: typed, recorded, announced. False when the loop has to stop.
bool deliver_one(lib::App& app, Delivery& delivery, std::string_view thread_id, const ThreadTask& task) {
  const std::string text = order::for_task(task.text, task.description);
  // Leaves out the CR that for_task puts last, so size() - 1 cannot underflow: "…«fix»\r" is typed
  // as "…«fix»", and the CR follows after the pause.
  const std::string_view body = std::string_view(text).substr(0, text.size() - 1);
  auto typed = pty::session::session_write_in(app, thread_id, body);
  if (typed) {
    std::this_thread::sleep_for(typing_pause);
    typed = write_raw(app, thread_id, "\r");
  }
  if (!typed) {
    diagnostics::warned(
        fmt::format("[delivery] '{}' no pudo recibir la tarea {}: {}", thread_id, task.id, typed.error().to_string()));
    // The watermark has not moved yet, so the same task is still next at a later trigger.
    return false;
  }
  // Must come before the next round: raising the watermark is what makes next_for move on to
  // another task.
  if (auto noted = delivery.delivered(thread_id, task.id); !noted) {
    diagnostics::warned(fmt::format("[delivery] la tarea {} de '{}' salio y no se pudo anotar: {}", task.id, thread_id,
                                    noted.error().to_string()));
    return false;
  }
  announce_delivery(app, thread_id);
  const std::string recorded = pty::session::history_text(text);
  // From here a failure is only warned, since the task is already typed and counted; stopping the
  // loop would hold back the tasks behind it.
  if (auto appended = app.get<request_history::RequestHistoryStore>().append(thread_id, tasks::now_iso8601(),
                                                                             request_history::Via::automatic, recorded);
      !appended) {
    diagnostics::warned("[request-history] could not append automatic delivery: " + appended.error().to_string());
  }
  // emit gives back the error text, so a true result means failure.
  if (auto failed = app.emit("session_delivered",
                             nlohmann::ordered_json(lib::SessionDeliveredPayload{
                                 .thread_id = std::string(thread_id), .text = recorded, .at = tasks::now_iso8601()}))) {
    diagnostics::warned("[ipc] session_delivered could not be emitted: " + *failed);
  }
  return true;
}

}  // namespace

void announce_delivery(lib::App& app, std::string_view thread_id) {
  if (auto failed = app.emit("delivery_changed", nlohmann::ordered_json(lib::DeliveryChangedPayload{
                                                     .thread_id = std::string(thread_id)}))) {
    diagnostics::warned("[ipc] delivery_changed could not be emitted: " + *failed);
  }
}

void deliver_pending(lib::App& app, std::string_view thread_id) {
  auto& delivery = app.get<Delivery>();
  // Asked before locking too, so that a thread with nothing to do does not wait behind a running
  // delivery.
  if (app.get<threads::registry::ThreadRegistry>().is_deleting(thread_id) || !delivery.listens(thread_id)) return;
  // The shared pointer is declared before the guard, so the mutex outlives its unlocking.
  const auto typing = delivery.typing_lock(thread_id);
  std::lock_guard one_at_a_time(*typing);
  // Another delivery may have typed meanwhile: ask again, and read the register only now.
  if (app.get<threads::registry::ThreadRegistry>().is_deleting(thread_id) || !delivery.listens(thread_id)) return;
  const auto path = tasks::path_for(thread_id);
  if (!path) {
    diagnostics::warned(fmt::format("[delivery] no se pudo leer el registro de '{}': {}", thread_id,
                                    path.error().to_string()));
    return;
  }
  // Read once per run: a task added during the loop is not seen here, but by the next trigger,
  // which loads again.
  const auto tasks = tasks::load_at(*path);
  while (true) {
    // Asked anew each round, so switching off or reaching the halt takes effect between two tasks.
    const auto next = delivery.next_for(thread_id, tasks);
    if (!next || !has_session(app, thread_id)) return;
    if (!deliver_one(app, delivery, thread_id, *next)) return;
  }
}

void deliver_on_session_start(lib::App& app, std::string_view thread_id) {
  try {
    // The id is copied because the caller's view may be gone when the thread runs; app is held by
    // reference and has to outlive the detached thread.
    std::thread([&app, id = std::string(thread_id)] {
      lib::events::run_if_on([&] { deliver_pending(app, id); });
    }).detach();
  } catch (const std::system_error& error) {
    diagnostics::warned(fmt::format("[delivery] the delivery of '{}' could not be started: {}", thread_id, error.what()));
  }
}

void deliver_handoff(lib::App& app, std::string_view thread_id, std::string_view text) {
  const auto typing = app.get<Delivery>().typing_lock(thread_id);
  std::lock_guard one_at_a_time(*typing);
  std::this_thread::sleep_for(typing_pause);
  // Filtering removes ESC, so a "\x1b[201~" inside the text becomes plain "[201~" and cannot close
  // the paste early.
  const std::string pasted = "\x1b[200~" + order::without_controls(text) + "\x1b[201~";
  // Typed like a delivered task, so that the handoff counts as the session's first real input.
  if (auto written = pty::session::session_write_in(app, thread_id, pasted); !written) {
    diagnostics::warned("[session] could not deliver cross-agent handoff: " + written.error().to_string());
    // Without the pasted text no CR is sent, so nothing half-written is submitted.
    return;
  }
  std::this_thread::sleep_for(typing_pause);
  if (auto written = write_raw(app, thread_id, "\r"); !written) {
    diagnostics::warned("[session] could not submit cross-agent handoff: " + written.error().to_string());
  }
}

void deliver_handoff_on_session_start(lib::App& app, std::string_view thread_id, std::string text) {
  try {
    std::thread([&app, id = std::string(thread_id), text = std::move(text)] {
      lib::events::run_if_on([&] { deliver_handoff(app, id, text); });
    }).detach();
  } catch (const std::system_error& error) {
    diagnostics::warned(
        fmt::format("[session] the cross-agent handoff of '{}' could not be started: {}", thread_id, error.what()));
  }
}

}  // namespace mq::tasks::delivery
