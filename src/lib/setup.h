// The setup step: run once when the event loop starts, after the window exists.
#pragma once

#include "lib/app.h"
#include "lib/report.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mq::lib {

// The operations of other subsystems that start-up and the setup step call. Errors are the `CoreError`'s
// message. An empty function means that its subsystem is not built: its step is skipped without a
// word (app/setup_services.cpp is the one place that says which are there).
struct SetupServices {
  using Path = std::filesystem::path;
  template <class T>
  using Outcome = std::expected<T, std::string>;

  // Start-up: puts the login shell's PATH first in the process PATH; the reason text when that
  // failed, nothing when it worked or was skipped (standard input is a terminal).
  std::function<std::optional<std::string>()> adopt_login_path;
  // Start-up: starts the diagnostics log writer (with its start marker) and installs the handler
  // for fatal errors.
  std::function<void()> start_diagnostics;

  // Starts the delete worker and stores its sender in `DeleteQueue`.
  std::function<void(App&)> start_delete_worker;
  std::function<Outcome<Path>()> engine_home;
  // Rewrites the thread records left in `progress` as `stopped`; the ids rewritten.
  std::function<std::vector<std::string>(const Path& threads_dir)> stop_progress_records;
  std::function<Outcome<void>(App&, const Path& threads_dir)> reload_threads;
  std::function<std::optional<Path>(App&)> shipped_profiles_dir;
  // The number of profiles written.
  std::function<Outcome<std::size_t>(const Path& shipped)> seed_profiles;
  // The number of projects reopened.
  std::function<Outcome<std::size_t>(App&)> restore_open_projects;
  std::function<std::optional<Path>(App&)> shipped_languages_dir;
  // The number of packs copied.
  std::function<Outcome<std::size_t>(const Path& shipped, const Path& user_dir)> seed_languages;
  std::function<void(App&)> watch_languages;
  std::function<void(App&)> watch_tasks;
  std::function<void(App&)> watch_machine;
};

// The services of the subsystems that are built.
[[nodiscard]] SetupServices default_setup_services();

// Runs the setup step: delete worker, thread records, shipped profiles, open projects, shipped
// language packs, then the watchers. Counts above zero go to `reporter.print`, failures to
// `reporter.warn`; nothing stops it. Main thread.
void run_setup(App& app, const SetupServices& services, Reporter& reporter);

}  // namespace mq::lib
