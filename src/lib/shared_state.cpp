// Registration of the shared state, in start-up order.
#include "lib/shared_state.h"

#include <cassert>

namespace mq::lib {
namespace {

// Fills the state container with one shared object per type, in a fixed order. Pieces that are
// loaded come in ready made through this helper, and the rest are default-constructed by the
// overload below, which then calls this one.
template <class T>
void add(StateContainer& state, std::shared_ptr<T> piece) {
  // The call stays outside the assert, because a build with NDEBUG drops the assert's expression
  // and would register nothing.
  [[maybe_unused]] const bool added = state.add(std::move(piece));
  assert(added && "a piece of shared state was registered twice");
}

template <class T>
void add(StateContainer& state) {
  add(state, std::make_shared<T>());
}

}  // namespace

// Calling this twice on one container trips the assert at the first piece, since its type is
// already taken.
void register_shared_state(StateContainer& state) {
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
