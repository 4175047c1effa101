// What sessions, terminals and consoles ask of the threads, projects and runs subsystems, as
// replaceable functions. Start-up plugs in each subsystem's own function once it exists; until then
// the defaults answer as a system without that subsystem would: nothing to recompute, no thread
// folder (consoleNoThread), no open project (consoleNoProject), no chain-runner run (terminalNoRun).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "lib/app.h"
#include "util/core_error.h"

namespace mq::pty {

struct Neighbours {
  using Folder = std::expected<std::filesystem::path, CoreError>;
  using MaybeFolder = std::expected<std::optional<std::filesystem::path>, CoreError>;

  // A thread's agent session ended: note it in the thread's work facts and recompute its state.
  std::function<void(lib::App&, std::string_view thread_id)> session_ended;
  // The folder a thread's agent session starts in (thread_console_folder).
  std::function<Folder(lib::App&, std::string_view thread_id)> thread_console_folder;
  // The root of an open project; none when the project is not open.
  std::function<MaybeFolder(lib::App&, std::string_view project_id)> project_root;
  // The root of the thread's lowest-ordinal chain-runner run; none when it has none.
  std::function<MaybeFolder(lib::App&, std::string_view thread_id)> chain_run_root;
};

// The functions in use; set up before the first command runs (start-up, or a test). Any thread
// may call them.
[[nodiscard]] Neighbours& neighbours();
// The answers of a system without those subsystems.
[[nodiscard]] Neighbours absent_neighbours();
// The absent answers with the subsystems this program has plugged in; what `neighbours()` starts
// with.
[[nodiscard]] Neighbours present_neighbours();

}  // namespace mq::pty
