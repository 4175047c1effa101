// The application handle: what command handlers, the setup step and background threads reach the
// rest of the program through (shared state, event broadcast, the resource folder).
#pragma once

#include "lib/shell_port.h"
#include "lib/state_container.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mq::lib {

// Lives from start-up to the end of the process; every thread may use it. It owns the shared
// state; the shell port belongs to the event loop, which outlives every use of the handle.
class App {
 public:
  App(ShellPort& shell, std::filesystem::path resource_dir)
      : m_shell(&shell), m_resource_dir(std::move(resource_dir)) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  [[nodiscard]] StateContainer& state() { return m_state; }
  [[nodiscard]] const StateContainer& state() const { return m_state; }

  // The registered piece of type T (registered by start-up before anything can look it up).
  template <class T>
  [[nodiscard]] T& get() const {
    return m_state.get<T>();
  }
  // A handle to the piece of type T that the caller may keep.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> shared() const {
    return m_state.shared<T>();
  }

  [[nodiscard]] ShellPort& shell() const { return *m_shell; }

  // Broadcasts `event` with `payload` to the window. Any thread. Nothing on success, the shell's
  // error text when the broadcast failed; the caller warns with its own text and carries on.
  [[nodiscard]] std::optional<std::string> emit(std::string_view event,
                                                nlohmann::ordered_json payload) const {
    return m_shell->try_emit(event, std::move(payload));
  }

  // The folder that holds the resources shipped beside the program (agent profiles, language
  // packs).
  [[nodiscard]] const std::filesystem::path& resource_dir() const { return m_resource_dir; }

 private:
  ShellPort* m_shell;
  std::filesystem::path m_resource_dir;
  StateContainer m_state;
};

}  // namespace mq::lib
