// Test support: a session sink that records events and lets a test wait for them, and the path of
// the fake agent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pty/session.h"

namespace mq::pty::testing {

inline std::string fake_agent() { return std::string(MQ_SOURCE_DIR) + "/tests/standins/fake-agent"; }

// Keeps its events in a shared state under one mutex. The session may deliver events on another
// thread while the test reads or waits.
class Recorder {
 public:
  // The returned function holds its own share of the state, so it can still be called after the
  // Recorder is gone.
  [[nodiscard]] session::SessionSink sink() {
    return [state = m_state](session::SessionEvent event) {
      {
        std::lock_guard guard(state->mutex);
        state->events.push_back(std::move(event));
      }
      // Notifies after the lock is released, so a woken waiter does not run straight into a held
      // mutex.
      state->changed.notify_all();
    };
  }
  // Returns a copy, which later events do not change.
  [[nodiscard]] std::vector<session::SessionEvent> events() const {
    std::lock_guard guard(m_state->mutex);
    return m_state->events;
  }
  // All Output text so far, in order.
  [[nodiscard]] std::string text() const {
    std::lock_guard guard(m_state->mutex);
    return text_of(m_state->events);
  }
  // Waits until `done(events)` holds, at most `limit`.
  bool wait(const std::function<bool(const std::vector<session::SessionEvent>&)>& done,
            std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    std::unique_lock guard(m_state->mutex);
    // `done` runs with the mutex held, so it must work on the events it is given; calling events()
    // or text() from it would lock the same mutex again. The result is false when the limit passes
    // with the condition still unmet.
    return m_state->changed.wait_for(guard, limit, [&] { return done(m_state->events); });
  }
  bool wait_text(const std::string& needle, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    // Searches the joined output, so a needle split over two events is found: "he" followed by
    // "llo" matches "hello".
    return wait([&](const auto& events) { return text_of(events).find(needle) != std::string::npos; }, limit);
  }
  bool wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return wait([](const auto& events) { return exits(events) > 0; }, limit);
  }
  // Counts instead of stopping at the first, so a test can also check that an exit is not reported
  // twice.
  static std::size_t exits(const std::vector<session::SessionEvent>& events) {
    std::size_t count = 0;
    for (const auto& event : events) count += std::holds_alternative<session::Exit>(event) ? 1 : 0;
    return count;
  }

 private:
  static std::string text_of(const std::vector<session::SessionEvent>& events) {
    std::string all;
    for (const auto& event : events) {
      if (const auto* output = std::get_if<session::Output>(&event)) all += output->text;
    }
    return all;
  }
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<session::SessionEvent> events;
  };
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace mq::pty::testing
