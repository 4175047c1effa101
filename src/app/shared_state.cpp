// Registration of the shared state, in start-up order.
#include "lib/shared_state.h"

#include "agents/waiting.h"
#include "delivery/deliver.h"
#include "delivery/state.h"
#include "delivery/watch.h"
#include "developments/destroy.h"
#include "git/repo_watch.h"
#include "governance/cache.h"
#include "languages/watch.h"
#include "lib/formalizing.h"
#include "projects/registry.h"
#include "pty/delivery_hooks.h"
#include "pty/registry.h"
#include "pty/shell.h"
#include "request_history/store.h"
#include "runs/registry.h"
#include "threads/registry.h"
#include "threads/work_facts.h"
#include "threads/work_state.h"
#include "worktrees/delete_queue.h"
#include "worktrees/removal.h"

#include <cassert>
#include <mutex>
#include <string>
#include <string_view>

namespace mq::lib {
namespace {

template <class T>
void add(StateContainer& state, std::shared_ptr<T> piece) {
  [[maybe_unused]] const bool added = state.add(std::move(piece));
  assert(added && "a piece of shared state was registered twice");
}

template <class T>
void add(StateContainer& state) {
  add(state, std::make_shared<T>());
}

// What lower modules ask of higher ones, plugged in once per process: a test registers many
// containers while sessions of earlier ones may still run.
void plug_upward_calls() {
  // The threads' work state asks whether a session is live; the session registry answers.
  session_live() = [](App& app, std::string_view id) {
    return app.get<pty::registry::SessionRegistry>().with_session(std::string(id), [](auto&&...) {}).has_value();
  };
  pty::delivery_hooks() = {
      .on_session_start = [](App& app, std::string_view id) { tasks::delivery::deliver_on_session_start(app, id); },
      .handoff_on_session_start =
          [](App& app, std::string_view id, std::string text) {
            tasks::delivery::deliver_handoff_on_session_start(app, id, std::move(text));
          },
      .on_real_input =
          [](App& app, std::string_view id) {
            if (app.get<tasks::delivery::Delivery>().gesture(id)) tasks::delivery::announce_delivery(app, id);
          },
  };
}

}  // namespace

void register_shared_state(StateContainer& state) {
  static std::once_flag plugged;
  std::call_once(plugged, plug_upward_calls);
  add<pty::registry::SessionRegistry>(state);
  // Loaded only once the session registry is registered.
  add(state, runs::registry::RunRegistry::load());
  add<runs::registry::TaskLaunches>(state);
  add<pty::shell::ShellRegistry>(state);
  add<threads::registry::ThreadRegistry>(state);
  add<WorkFacts>(state);
  add<WatchedRoots>(state);
  add<governance::Cache>(state);
  add<developments::destroy::Deleting>(state);
  add<WatchedTasks>(state);
  add<agents::waiting::Watches>(state);
  add<projects::ProjectRegistry>(state);
  add<DeleteQueue>(state);
  add<worktrees::orphans::Removing>(state);
  add(state, tasks::delivery::Delivery::load());
  add<request_history::RequestHistoryStore>(state);
  add<agents::one_shot::Formalizing>(state);
  add<WatchedLanguages>(state);
}

}  // namespace mq::lib
