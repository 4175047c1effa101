// The whole command surface without a window, for tests: shared state, the served command table,
// the pool and the dispatcher over a recording shell.
#pragma once

#include "lib/app.h"
#include "lib/command_table.h"
#include "lib/dispatcher.h"
#include "lib/task_pool.h"
#include "lib/testing/recording_shell.h"

#include <chrono>
#include <memory>
#include <string_view>

namespace mq::lib::testing {

class HeadlessApp {
 public:
  explicit HeadlessApp(RecordingShell::MainThread mode = RecordingShell::MainThread::inline_run);

  // Sends one request and waits (up to 30 s) for its answer, as the page would get it: an unknown
  // name is rejected with the not-found text, as the shell does. `arguments` is the JSON text the
  // page would send.
  [[nodiscard]] Answered dispatch(std::string_view name, std::string_view arguments = "{}");

  [[nodiscard]] App& app() { return m_app; }
  [[nodiscard]] RecordingShell& shell() { return m_shell; }
  [[nodiscard]] CommandTable& table() { return *m_table; }

 private:
  RecordingShell m_shell;
  App m_app;
  std::unique_ptr<CommandTable> m_table;
  // Declared after what its jobs use, so that it is joined before they go.
  TaskPool m_pool;
  Dispatcher m_dispatcher;
};

}  // namespace mq::lib::testing
