// The setup step, in its fixed order.
#include "lib/setup.h"

#include <fmt/format.h>

namespace mq::lib {
namespace {

// Runs the setup step as a row of helpers that call their services and turn the outcomes into
// report lines. A helper whose needed service is empty returns without a word, and one whose
// service reports an error warns and returns, so the steps after it still run. In the thread step,
// records left running are stopped before the load, so that the load finds them already rewritten.
void setup_threads(App& app, const SetupServices& services, Reporter& reporter) {
  if (!services.engine_home) return;
  auto home = services.engine_home();
  if (!home) {
    reporter.warn(fmt::format("[catalog] no catalog directory: {}", home.error()));
    return;
  }
  const auto threads_dir = *home / "threads";
  if (services.stop_progress_records) {
    const auto stopped = services.stop_progress_records(threads_dir);
    if (!stopped.empty()) {
      reporter.print(fmt::format("[state] {} thread(s) left running were stopped", stopped.size()));
    }
  }
  if (services.reload_threads) {
    auto loaded = services.reload_threads(app, threads_dir);
    if (!loaded) reporter.warn(fmt::format("[catalog] initial load failed: {}", loaded.error()));
  }
}

void setup_profiles(App& app, const SetupServices& services, Reporter& reporter) {
  if (!services.shipped_profiles_dir || !services.seed_profiles) return;
  const auto shipped = services.shipped_profiles_dir(app);
  if (!shipped) {
    reporter.warn("[profiles] no shipped profile directory found");
    return;
  }
  // The result is either an error, which warns, or a count. A count of 0 prints nothing, so a
  // start with nothing to seed stays quiet.
  auto seeded = services.seed_profiles(*shipped);
  if (!seeded) {
    reporter.warn(fmt::format("[profiles] seeding failed: {}", seeded.error()));
  } else if (*seeded > 0) {
    reporter.print(fmt::format("[profiles] seeded {} profile(s)", *seeded));
  }
}

void setup_projects(App& app, const SetupServices& services, Reporter& reporter) {
  if (!services.restore_open_projects) return;
  auto restored = services.restore_open_projects(app);
  if (!restored) {
    reporter.warn(fmt::format("[projects] could not restore what was open: {}", restored.error()));
  } else if (*restored > 0) {
    reporter.print(fmt::format("[projects] restored {} open project(s)", *restored));
  }
}

void setup_languages(App& app, const SetupServices& services, Reporter& reporter) {
  // The home service is needed here as well, because the packs are copied into a folder under it.
  if (!services.shipped_languages_dir || !services.seed_languages || !services.engine_home) {
    return;
  }
  const auto shipped = services.shipped_languages_dir(app);
  if (!shipped) {
    reporter.warn("[languages] no shipped language directory found");
    return;
  }
  auto home = services.engine_home();
  // Without a home the seeder is not called, and the home's error stands in for its result. Both
  // kinds of failure then reach the same warning below.
  auto seeded = home ? services.seed_languages(*shipped, *home / "languages")
                     : SetupServices::Outcome<std::size_t>(std::unexpected(home.error()));
  if (!seeded) {
    reporter.warn(fmt::format("[languages] seeding failed: {}", seeded.error()));
  } else if (*seeded > 0) {
    reporter.print(fmt::format("[languages] seeded {} pack(s)", *seeded));
  }
}

}  // namespace

// The watchers come last, so the language packs are seeded before anything watches them.
void run_setup(App& app, const SetupServices& services, Reporter& reporter) {
  if (services.start_delete_worker) services.start_delete_worker(app);
  setup_threads(app, services, reporter);
  setup_profiles(app, services, reporter);
  setup_projects(app, services, reporter);
  setup_languages(app, services, reporter);
  // Pointers let the loop test the functions without copying them. An empty one must be skipped,
  // because calling an empty std::function throws.
  for (const auto* watch : {&services.watch_languages, &services.watch_tasks,
                            &services.watch_machine}) {
    if (*watch) (*watch)(app);
  }
}

}  // namespace mq::lib
