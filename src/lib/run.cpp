// Start-up, in its fixed order.
#include "lib/run.h"

#include "lib/exit_cleanup.h"
#include "lib/exit_signals.h"
#include "lib/report.h"
#include "lib/shared_state.h"
#include "lib/table_setup.h"
#include "lib/task_pool.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace mq::lib {
namespace {

std::filesystem::path executable_dir() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path(error) : exe.parent_path();
}

}  // namespace

void run(RunOptions options) {
  Reporter& reporter = standard_reporter();
  const auto& services = options.services;

  // Before any other thread exists, so that every thread inherits the signal set-up.
  const int exit_signal_fd = install_exit_signals();

  std::optional<std::string> path_failure;
  if (services.adopt_login_path) path_failure = services.adopt_login_path();
  if (services.start_diagnostics) services.start_diagnostics();
  if (path_failure) {
    reporter.warn(fmt::format(
        "[startup] the login shell's PATH was not adopted ({}); sessions get the inherited one",
        *path_failure));
  }

  auto loop = options.make_loop();
  App app(loop->port(),
          options.resource_dir.empty() ? executable_dir() : std::move(options.resource_dir));
  register_shared_state(app.state());
  const auto table = build_command_table();
  TaskPool pool;
  const Dispatcher dispatcher(*table, app, pool);

  const int status = loop->run(
      {
          .dispatch = [&dispatcher](CommandRequest& request) {
            return dispatcher.dispatch(request);
          },
          .setup = [&app, &services, &reporter] { run_setup(app, services, reporter); },
          .on_run_event = [&app](RunEvent) { exit_cleanup(app); },
      },
      exit_signal_fd);

  // Handlers on the pool, watchers and the sampler may still be running: end the process without
  // unwinding what they use.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace mq::lib
