// The one place that says which start-up and setup operations exist yet. A subsystem that lands
// fills its entry here; an empty entry is skipped by start-up without a word.
#include "lib/setup.h"

#include "agents/seed.h"
#include "delivery/watch.h"
#include "diagnostics/diagnostics.h"
#include "languages/languages.h"
#include "languages/watch.h"
#include "lib/report.h"
#include "login_path/login_path.h"
#include "machine/watch.h"
#include "paths/paths.h"
#include "projects/registry.h"
#include "pty/agent_input.h"
#include "threads/registry.h"
#include "worktrees/delete_queue.h"

namespace mq::lib {

// Fills the table of operations that start-up calls, so that start-up needs to know only their
// signatures and not the subsystems behind them. Each entry is a small lambda that finds its
// subsystem, often through the application object, and turns the result into the table's own
// terms. Typed errors become plain text, and lists of restored or copied items become their count.
// Nothing runs while the table is built; the work happens when an entry is called.
SetupServices default_setup_services() {
  SetupServices services;
  services.stop_progress_records = [](const SetupServices::Path& threads_dir) {
    return pty::session::stop_progress_records(threads_dir);
  };
  services.watch_tasks = [](App& app) { tasks::watch_tasks(app); };
  // The returned text is the reason for a failure, so an empty optional means that nothing went
  // wrong.
  services.adopt_login_path = []() -> std::optional<std::string> {
    auto adoption = login_path::adopt();
    if (const auto* failed = std::get_if<login_path::Failed>(&adoption)) return failed->reason;
    return std::nullopt;
  };
  services.start_diagnostics = [] {
    [[maybe_unused]] const bool writing = diagnostics::start();  // off or homeless: no log, no word
    // The hook is installed whether or not the log could be started.
    diagnostics::install_panic_hook();
  };
  services.engine_home = []() -> SetupServices::Outcome<SetupServices::Path> {
    auto home = paths::quillaret_home();
    if (!home) return std::unexpected(home.error().to_string());
    return *home;
  };
  services.reload_threads = [](App& app, const SetupServices::Path& threads_dir) -> SetupServices::Outcome<void> {
    // The registry lives in the application and is reloaded in place, so other users of the same
    // registry see the new threads.
    auto reloaded = app.get<threads::registry::ThreadRegistry>().reload(threads_dir);
    if (!reloaded) return std::unexpected(reloaded.error().to_string());
    return {};
  };
  // The worker is started first and then handed to the queue kept by the application.
  services.start_delete_worker = [](App& app) { app.get<DeleteQueue>().install(start_delete_worker(app)); };
  services.shipped_profiles_dir = [](App& app) { return agents::profile::shipped_profiles_dir(app.resource_dir()); };
  services.seed_profiles = [](const SetupServices::Path& shipped) -> SetupServices::Outcome<std::size_t> {
    auto seeded = agents::profile::seed_defaults(shipped);
    if (!seeded) return std::unexpected(seeded.error().to_string());
    // Only the number of seeded profiles is passed on.
    return seeded->size();
  };
  services.restore_open_projects = [](App& app) -> SetupServices::Outcome<std::size_t> {
    auto restored = app.get<projects::ProjectRegistry>().restore_open();
    if (!restored) return std::unexpected(restored.error().to_string());
    return restored->size();
  };
  services.shipped_languages_dir = [](App& app) { return languages::shipped_languages_dir(app.resource_dir()); };
  services.seed_languages = [](const SetupServices::Path& shipped,
                               const SetupServices::Path& user) -> SetupServices::Outcome<std::size_t> {
    // Unlike the profiles, the languages are given their target folder by the caller.
    auto copied = languages::seed_into(shipped, user);
    if (!copied) return std::unexpected(copied.error().to_string());
    return copied->size();
  };
  services.watch_languages = [](App& app) { watch_languages(app); };
  services.watch_machine = [](App& app) { machine::watch_machine(app, standard_reporter()); };
  return services;
}

}  // namespace mq::lib
