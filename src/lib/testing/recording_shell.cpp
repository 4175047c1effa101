// The recording shell and responder of the tests.
#include "lib/testing/recording_shell.h"

#include "lib/outcome.h"

namespace mq::lib::testing {

// Keeps in memory what is sent to the window, so that tests can read it back, and plays back the
// emission error and dialog answer set beforehand. The shell's lists share one mutex, and the
// readers return copies that later calls leave alone. The responder writes into a slot shared with
// the waiting side, where record and wait meet.
void RecordingShell::emit(std::string_view event, nlohmann::ordered_json payload) {
  [[maybe_unused]] auto ignored = try_emit(event, std::move(payload));
}

std::optional<std::string> RecordingShell::try_emit(std::string_view event,
                                                    nlohmann::ordered_json payload) {
  std::lock_guard lock(m_mutex);
  if (m_emit_error) return m_emit_error;
  m_events.push_back({std::string(event), std::move(payload)});
  return std::nullopt;
}

void RecordingShell::run_on_main(std::function<void()> task) {
  if (m_mode == MainThread::inline_run) {
    task();
    return;
  }
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(task));
}

void RecordingShell::show_dialog(DialogRequest request,
                                 std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> answer;
  {
    std::lock_guard lock(m_mutex);
    m_dialogs.push_back(std::move(request));
    answer = m_dialog_answer;
  }
  // Called after the lock is released: the mutex is not recursive, so a callback that used this
  // shell again would otherwise deadlock.
  done(std::move(answer));
}

void RecordingShell::window(WindowOp op) {
  std::lock_guard lock(m_mutex);
  m_window_ops.push_back(op);
}

void RecordingShell::fail_emissions(std::optional<std::string> error) {
  std::lock_guard lock(m_mutex);
  m_emit_error = std::move(error);
}

void RecordingShell::answer_dialogs(std::optional<std::string> path) {
  std::lock_guard lock(m_mutex);
  m_dialog_answer = std::move(path);
}

std::size_t RecordingShell::run_queued() {
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(m_mutex);
    // Taking the whole queue first lets tasks run unlocked; a task they queue waits for the next
    // call and is not counted in this one.
    tasks.swap(m_queue);
  }
  for (auto& task : tasks) task();
  return tasks.size();
}

std::vector<EmittedEvent> RecordingShell::events() const {
  std::lock_guard lock(m_mutex);
  return m_events;
}

std::vector<DialogRequest> RecordingShell::dialogs() const {
  std::lock_guard lock(m_mutex);
  return m_dialogs;
}

std::vector<WindowOp> RecordingShell::window_ops() const {
  std::lock_guard lock(m_mutex);
  return m_window_ops;
}

void RecordingResponder::resolve(std::string json_text) {
  record({.resolved = true, .json = std::move(json_text)});
}

void RecordingResponder::reject(nlohmann::ordered_json value) {
  record({.resolved = false, .json = write_json(value)});
}

void RecordingResponder::record(Answered answer) {
  {
    std::lock_guard lock(m_slot->mutex);
    ++m_slot->count;
    // The first answer stays; a second one only raises the count.
    if (!m_slot->answer) m_slot->answer = std::move(answer);
  }
  m_slot->answered.notify_all();
}

std::optional<Answered> RecordingResponder::wait(Slot& slot, std::chrono::milliseconds timeout) {
  std::unique_lock lock(slot.mutex);
  // The predicate also catches an answer recorded before the wait began.
  slot.answered.wait_for(lock, timeout, [&slot] { return slot.answer.has_value(); });
  return slot.answer;
}

}  // namespace mq::lib::testing
