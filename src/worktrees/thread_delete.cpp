// The delete worker's call for a thread: the registries' stop steps and the finishing payload.
#include "worktrees/thread_delete.h"

#include "developments/briefing.h"
#include "lib/payloads.h"
#include "pty/registry.h"
#include "pty/shell.h"
#include "runs/registry.h"
#include "threads/registry.h"
#include "util/result.h"

namespace mq::threads {
namespace {

// Connects the thread registry's deletion to the application's other registries. `destroy_thread`
// passes an `AppStop` to `background_delete`, which can stop the thread's activity through it
// without knowing those registries. Each step looks up its registry in the app when called, and
// none reports a result back. The outcome then goes to `delete_finished_payload`.
class AppStop final : public registry::StopSeam {
 public:
  explicit AppStop(lib::App& app) : m_app(app) {}
  void shutdown_runs(const std::string& id) override {
    m_app.get<runs::registry::RunRegistry>().shutdown_thread(id);
  }
  void close_terminal(const std::string& id) override { m_app.get<pty::shell::ShellRegistry>().close(id); }
  void close_consoles(const std::string& id) override {
    m_app.get<pty::shell::ShellRegistry>().close_thread_consoles(id);
  }
  void remove_session(const std::string& id) override {
    (void)m_app.get<pty::registry::SessionRegistry>().remove_and_wait(id);
  }
  void remove_briefing(const std::string& id) override { (void)briefing::remove(id); }

 private:
  lib::App& m_app;
};

}  // namespace

// The caller owns the returned object, but it holds a reference to `app`, which must outlive it.
std::unique_ptr<registry::StopSeam> app_stop(lib::App& app) { return std::make_unique<AppStop>(app); }

std::expected<std::vector<std::string>, CoreError> destroy_thread(lib::App& app, const ThreadJob& job) {
  AppStop stop(app);
  return app.get<registry::ThreadRegistry>().background_delete(
      job.threads_dir, job.thread_id, {.dirty = job.confirm_dirty, .unmerged = job.confirm_unmerged}, stop);
}

nlohmann::ordered_json delete_finished_payload(const std::string& id,
                                               const std::expected<std::vector<std::string>, CoreError>& outcome) {
  // Stays empty for an error other than `threadNotFullyRemoved`, so `ok` false with an empty list
  // does not mean that everything was removed. A success can carry leftovers too.
  std::vector<std::string> left;
  if (outcome) {
    left = *outcome;
  } else if (outcome.error().kind() == "threadNotFullyRemoved") {
    left = outcome.error().left_behind();
  }
  return nlohmann::ordered_json(
      lib::ThreadDeleteFinishedPayload{.id = id, .ok = outcome.has_value(), .left_behind = std::move(left)});
}

}  // namespace mq::threads
