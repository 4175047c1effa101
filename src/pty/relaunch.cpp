// The relaunch wrapper and the relaunch without resuming.
#include "pty/relaunch.h"

#include <fmt/format.h>

#include "developments/briefing.h"
#include "diagnostics/diagnostics.h"
#include "pty/agent_launch.h"

namespace mq::pty::relaunch {
namespace {

using pty::session::Exit;
using pty::session::LaunchFailed;
using pty::session::SessionEvent;

}  // namespace

// An Exit goes on unchanged, is swallowed after a successful relaunch, or leaves as LaunchFailed.
// Output events take the first of these paths.
Wrapped sink_for(pty::session::SessionSink inner, std::string thread_id, bool resumed,
                 std::function<Input()> received_input, std::function<bool()> relaunch) {
  // Both flags sit behind shared pointers because copying the std::function copies its captures: a
  // plain bool would leave each copy of the sink with its own state.
  auto armed = std::make_shared<std::atomic<bool>>(false);
  auto tried = std::make_shared<std::atomic<bool>>(false);
  pty::session::SessionSink sink = [inner = std::move(inner), thread_id = std::move(thread_id), resumed, armed, tried,
                                    received_input = std::move(received_input),
                                    relaunch = std::move(relaunch)](SessionEvent event) {
    const auto* exit = std::get_if<Exit>(&event);
    // The input query comes last, so the registry is consulted only for an armed exit with a
    // non-zero code. An end by signal has no code and passes as it is, and so does an exit for
    // which the query answers unknown.
    const bool failed_launch = exit != nullptr && exit->id == thread_id && armed->load() && exit->code &&
                               *exit->code != 0 && received_input() == Input::no;
    if (!failed_launch) {
      inner(std::move(event));
      return;
    }
    // The exchange allows one attempt across all copies of the sink. For a resumed agent that
    // exits with code 1, a true answer from relaunch reports nothing, since the new session runs
    // under the same id; a false one falls through to LaunchFailed with code 1.
    if (resumed && !tried->exchange(true) && relaunch()) return;
    // `exit` points into `event`, which is still whole here: it is moved from only in the branch
    // that returns above.
    inner(LaunchFailed{.id = thread_id, .code = exit->code});
  };
  return Wrapped{.sink = std::move(sink), .armed = std::move(armed)};
}

// The query keeps a reference to `app`, so `app` must outlive every copy of it. The session is
// looked up on each call rather than captured, so no pointer to a removed session is kept.
std::function<Input()> input_query(lib::App& app, std::string thread_id) {
  return [&app, thread_id = std::move(thread_id)]() {
    auto received = app.get<pty::registry::SessionRegistry>().with_session(
        thread_id, [](pty::session::PtySession& session) { return session.received_input(); });
    // Two separate questions: `received` says whether the session could be asked, `*received` what
    // it answered.
    if (!received) return Input::unknown;
    return *received ? Input::yes : Input::no;
  };
}

// The removal is not undone: when the spawn fails, the thread is left without a registered session
// and the caller gets the error.
std::expected<void, CoreError> restart_clean_in(pty::registry::SessionRegistry& registry, pty::session::SessionSink sink,
                                                std::string_view thread_id, const agents::profile::AgentProfile& profile,
                                                const std::filesystem::path& folder, std::uint16_t cols,
                                                std::uint16_t rows) {
  if (auto removed = registry.remove(thread_id); !removed) {
    diagnostics::warned(fmt::format("[session] '{}' was not in the registry when restarting it: {}", thread_id,
                                    removed.error().to_string()));
  }
  auto session = pty::session::spawn_with_resume(thread_id, profile, folder, {}, pty::session::existing_briefing(thread_id),
                                                 cols, rows, std::move(sink));
  if (!session) return std::unexpected(std::move(session).error());
  return registry.insert(std::move(*session));
}

bool relaunch_without_resuming(lib::App& app, std::string_view thread_id, const agents::profile::AgentProfile& profile,
                               const std::filesystem::path& folder, std::uint16_t cols, std::uint16_t rows) {
  auto& registry = app.get<pty::registry::SessionRegistry>();
  // This sink is not passed through sink_for, so a non-zero exit of the new session does not set
  // off another relaunch from here.
  auto relaunched = restart_clean_in(registry, pty::registry::agent_session_sink(app), thread_id, profile, folder, cols, rows);
  if (!relaunched) {
    diagnostics::warned(fmt::format("[session] '{}' could not be relaunched without resuming: {}", thread_id,
                                    relaunched.error().to_string()));
    return false;
  }
  return true;
}

}  // namespace mq::pty::relaunch
