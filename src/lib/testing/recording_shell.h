// Test doubles of the window: a shell port that records what the core sends it, and a responder
// that records the answer of one request.
#pragma once

#include "lib/shell_port.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mq::lib::testing {

struct EmittedEvent {
  std::string event;
  nlohmann::ordered_json payload;
};

// Records events, dialogs and window operations. Any thread.
class RecordingShell final : public ShellPort {
 public:
  enum class MainThread { inline_run, queue };

  explicit RecordingShell(MainThread mode = MainThread::inline_run) : m_mode(mode) {}

  void emit(std::string_view event, nlohmann::ordered_json payload) override;
  std::optional<std::string> try_emit(std::string_view event,
                                      nlohmann::ordered_json payload) override;
  void run_on_main(std::function<void()> task) override;
  void show_dialog(DialogRequest request,
                   std::function<void(std::optional<std::string>)> done) override;
  void window(WindowOp op) override;
  bool window_is_maximized() override { return false; }

  // Emissions fail with `error` until set back to nothing (they are not recorded meanwhile).
  void fail_emissions(std::optional<std::string> error);
  // What the next dialogs answer (nothing: the user cancelled).
  void answer_dialogs(std::optional<std::string> path);
  // Runs the tasks queued by run_on_main (queue mode); returns how many ran.
  std::size_t run_queued();

  [[nodiscard]] std::vector<EmittedEvent> events() const;
  [[nodiscard]] std::vector<DialogRequest> dialogs() const;
  [[nodiscard]] std::vector<WindowOp> window_ops() const;

 private:
  const MainThread m_mode;
  mutable std::mutex m_mutex;
  // Guarded by m_mutex.
  std::vector<EmittedEvent> m_events;
  std::optional<std::string> m_emit_error;
  std::optional<std::string> m_dialog_answer;
  std::vector<DialogRequest> m_dialogs;
  std::vector<WindowOp> m_window_ops;
  std::deque<std::function<void()>> m_queue;
};

// One request's answer as the page would receive it.
struct Answered {
  bool resolved = false;
  // resolve: the JSON text; reject: the rejection value's compact JSON text.
  std::string json;
};

// Records the answer; `wait` blocks until it came. Counts answers so that a second one shows.
class RecordingResponder final : public Responder {
 public:
  struct Slot {
    std::mutex mutex;
    std::condition_variable answered;
    // Guarded by mutex.
    std::optional<Answered> answer;
    int count = 0;
  };

  explicit RecordingResponder(std::shared_ptr<Slot> slot) : m_slot(std::move(slot)) {}
  void resolve(std::string json_text) override;
  void reject(nlohmann::ordered_json value) override;

  // The answer, once it came within `timeout`.
  [[nodiscard]] static std::optional<Answered> wait(Slot& slot, std::chrono::milliseconds timeout);

 private:
  void record(Answered answer);
  std::shared_ptr<Slot> m_slot;
};

}  // namespace mq::lib::testing
