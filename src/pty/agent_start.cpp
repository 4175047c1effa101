// Session start and restart.
#include "pty/agent_start.h"

#include <fmt/format.h>

#include "agents/resume.h"
#include "agents/store.h"
#include "agents/waiting.h"
#include "diagnostics/diagnostics.h"
#include "lib/event_switch.h"
#include "paths/paths.h"
#include "pty/agent_launch.h"
#include "pty/delivery_hooks.h"
#include "pty/launched.h"
#include "pty/neighbours.h"
#include "pty/registry.h"
#include "pty/relaunch.h"
#include "pty/session_folder.h"
#include "pty/stopped.h"
#include "request_history/store.h"
#include "threads/registry.h"
#include "threads/work_state.h"
#include "util/result.h"

namespace mq::pty::session {
namespace {

using agents::profile::AgentProfile;
using std::filesystem::path;

// Brings up a thread's agent, either where none runs or in place of the one that does. Both entry
// points look up the thread, note the attempt, resolve profile and folder, gather resume arguments
// and then meet in one launch step that spawns, registers and arms the sink, in that order. The
// bookkeeping that follows (stop list, history, started mark, waiting marks, delivery) assumes a
// registered session, so it is not reached when the launch fails. Failures to resolve the target,
// spawn or register recompute the work state before the error is returned.
constexpr lib::SizeArg default_size{.cols = 80, .rows = 24};

// An empty path stands for a file whose location could not be found.
struct Places {
  path launched;
  path stop_list;
};

// Has no failure of its own: each path falls back to empty separately, so a missing home does not
// stop a launch.
Places places() {
  const auto launched = pty::launched::path();
  const auto home = paths::morvaquentis_home();
  return Places{.launched = launched ? *launched : path(), .stop_list = home ? *home / "stopped.json" : path()};
}

// Gives two results: the arguments as the return value and the recorded conversation id through
// `session_id`. They can disagree: a cwd strategy in a new folder yields no arguments even when an
// id was found, and callers still report that id. Call it before the spawn, so that the id is the
// one found before this launch.
std::vector<std::string> resume_for(const AgentProfile& profile, const path& folder, const path& launched_file,
                                    std::optional<std::string>& session_id) {
  session_id = agents::resume::recorded_session_id(profile, folder);
  // Without a launched file the folder counts as never seen, so a cwd strategy starts the agent
  // afresh instead of failing.
  const bool launched_before = !launched_file.empty() && pty::launched::seen_in(launched_file, folder);
  return agents::resume::launch_resume_args(profile.resume, session_id, launched_before);
}

pty::relaunch::Wrapped wrapped_sink(lib::App& app, std::string_view thread_id, bool resumed,
                                       const AgentProfile& profile, const path& folder, lib::SizeArg size) {
  // The sink can call this long after the launch has returned, so id, profile, folder and size are
  // copied. `app` is held by reference and has to outlive the session's exit.
  auto relaunch = [&app, id = std::string(thread_id), profile, folder, size] {
    // Stays false when the body below is skipped, so the sink is told that nothing was relaunched.
    // The flag is captured by reference and read right after the call.
    bool relaunched = false;
    // The exit of a session may come after the window is gone; nothing is relaunched then.
    lib::events::run_if_on([&] {
      relaunched = pty::relaunch::relaunch_without_resuming(app, id, profile, folder, size.cols, size.rows);
    });
    return relaunched;
  };
  return pty::relaunch::sink_for(registry::agent_session_sink(app), std::string(thread_id), resumed,
                                    pty::relaunch::input_query(app, std::string(thread_id)), std::move(relaunch));
}

// Spawns and registers; on a failure the work state is recomputed and the error returned.
std::expected<void, CoreError> launch(lib::App& app, std::string_view thread_id, const AgentProfile& profile,
                                      const path& folder, const std::vector<std::string>& resume_args,
                                      const std::optional<path>& briefing, lib::SizeArg size) {
  // Resume arguments are what marks a run as resumed: {"--continue"} gives true, an empty list
  // false. The sink is moved out in the next step while `armed` stays here for later.
  auto wrapped = wrapped_sink(app, thread_id, !resume_args.empty(), profile, folder, size);
  auto session =
      spawn_with_resume(thread_id, profile, folder, resume_args, briefing, size.cols, size.rows, std::move(wrapped.sink));
  if (!session) {
    recompute_work_state(app, thread_id);
    return std::unexpected(std::move(session).error());
  }
  if (auto inserted = app.get<registry::SessionRegistry>().insert(std::move(*session)); !inserted) {
    recompute_work_state(app, thread_id);
    return inserted;
  }
  // Both failure returns come before this store, so a launch that was not registered is never
  // armed from here.
  wrapped.armed->store(true);
  return {};
}

// What follows a registered start: off the stop list, a new history session.
void after_registration(lib::App& app, std::string_view thread_id, const Places& where) {
  // The agent is already running at this point, so a failure in either store is warned rather than
  // returned; an error would report a live session as a failed start.
  if (auto cleared = stopped_sessions::clear_in(where.stop_list, thread_id); !cleared) {
    diagnostics::warned(fmt::format("[stopped] '{}' has a session again and could not be taken off the stopped list: "
                                    "{}; the next opening will not ask for it",
                                    thread_id, cleared.error().to_string()));
  }
  if (auto begun = app.get<request_history::RequestHistoryStore>().begin(thread_id); !begun) {
    diagnostics::warned("[request-history] could not begin a history session: " + begun.error().to_string());
  }
}

agents::waiting::MarkFiles marks_of(const AgentProfile& profile) {
  return {.waiting_file = profile.waiting_file, .working_file = profile.working_file};
}

}  // namespace

std::expected<SessionStarted, CoreError> session_start(lib::App& app, std::string_view thread_id,
                                                       const std::optional<std::string>& profile_id,
                                                       const std::optional<lib::SizeArg>& size_arg) {
  MQ_ASSIGN_OR_RETURN(const auto thread, app.get<threads::registry::ThreadRegistry>().get(thread_id));
  if (profile_id && *profile_id != thread.agent_profile_id) {
    diagnostics::warned(fmt::format("[session] '{}' was started with profile '{}' while its record says                  "
                                    "'{}'; the record wins",
                                    thread_id, *profile_id, thread.agent_profile_id));
  }
  // Noted before the target is resolved, so a profile or folder that cannot be had still counts as
  // an attempt; the branch below then recomputes the work state.
  note_launch_attempt(app, thread_id);
  auto target = launch_target(thread);
  if (!target) {
    recompute_work_state(app, thread_id);
    return std::unexpected(std::move(target).error());
  }
  const lib::SizeArg size = size_arg.value_or(default_size);
  // The callback is empty because just the answer matters: whether a session is registered under
  // this id. Asking here, ahead of the briefing and the waiting marks, keeps a refused start from
  // disturbing those of the running agent.
  if (app.get<registry::SessionRegistry>().with_session(thread_id, [](PtySession&) {})) {
    return std::unexpected(CoreError::session_exists(std::string(thread_id)));
  }
  const Places where = places();
  // A start prepares the briefing anew, while a restart reuses the file that is already there.
  const auto briefing = neighbours().prepare_briefing(thread);
  // Dropped before the spawn and armed again after registration, so waiting state of an earlier
  // run is not carried into this one.
  agents::waiting::drop_waiting(app, thread_id);
  std::optional<std::string> session_id;
  const auto resume_args = resume_for(target->profile, target->folder, where.launched, session_id);
  MQ_TRY(launch(app, thread_id, target->profile, target->folder, resume_args, briefing, size));

  after_registration(app, thread_id, where);
  if (session_id) {
    const auto folder = paths::threads_dir();
    // A missing threads folder is turned into the same result type as a failed write, so the one
    // warning below covers both and the start still succeeds.
    auto recorded = folder ? app.get<threads::registry::ThreadRegistry>().record_session_id(*folder, thread_id, *session_id)
                           : std::expected<void, CoreError>(std::unexpect, folder.error());
    if (!recorded) {
      diagnostics::warned(fmt::format("[session] could not record the session id for '{}': {}", thread_id,
                                      recorded.error().to_string()));
    }
  }
  note_session_started(app, thread_id);
  agents::waiting::arm_waiting(app, thread_id, marks_of(target->profile), target->folder);
  // Comes after registration and the waiting marks because the hook may lead to pending tasks
  // being typed into the session.
  delivery_hooks().on_session_start(app, thread_id);
  diagnostics::session(thread_id, "start", {{"profile", target->profile.id}});
  return SessionStarted{.session_id = std::move(session_id)};
}

std::expected<SessionStarted, CoreError> session_restart(lib::App& app, std::string_view thread_id,
                                                         const std::optional<lib::SizeArg>& size_arg,
                                                         const std::optional<std::string>& profile_id) {
  MQ_ASSIGN_OR_RETURN(const auto thread, app.get<threads::registry::ThreadRegistry>().get(thread_id));
  // Here the requested profile wins over the record, the reverse of a start: with "p" recorded and
  // "q" requested, "q" is launched and the record keeps "p".
  const std::string launch_profile_id = profile_id.value_or(thread.agent_profile_id);
  note_launch_attempt(app, thread_id);
  auto target = launch_target(thread, launch_profile_id);
  if (!target) {
    recompute_work_state(app, thread_id);
    return std::unexpected(std::move(target).error());
  }
  const auto handoff_folder = session_cwd(thread);
  std::optional<std::string> handoff;
  // A copy, because switching profiles clears its resume fields below.
  AgentProfile profile = target->profile;
  if (launch_profile_id != thread.agent_profile_id) {
    // The handoff is composed while the old session is still registered, since it is removed
    // further down. An old profile that no longer loads, or a folder that cannot be determined, is
    // passed as none instead of ending the restart.
    auto old = agents::profile::load(thread.agent_profile_id);
    handoff = neighbours().handoff(app, old ? std::optional<AgentProfile>(std::move(*old)) : std::nullopt,
                                   handoff_folder ? std::optional<path>(*handoff_folder) : std::nullopt, thread_id);
    // The other agent must not pick up an old conversation. The default strategy yields no resume
    // arguments, and without a session-id file no id is reported. The cleared profile is also the
    // one the relaunch callback keeps.
    profile.resume = agents::profile::ResumeStrategy{};
    profile.session_id_file.reset();
  }
  const lib::SizeArg size = size_arg.value_or(default_size);
  agents::waiting::drop_waiting(app, thread_id);
  const Places where = places();
  const auto briefing = existing_briefing(thread_id);
  // Silencing has to come before the removal, because the session can be reached by its id just
  // while it is registered.
  auto& sessions = app.get<registry::SessionRegistry>();
  (void)sessions.with_session(thread_id, [](PtySession& session) { session.silence(); });
  // A thread with no registered session is warned about and then launched anyway, so a restart
  // also works after the agent has gone.
  if (auto removed = sessions.remove(thread_id); !removed) {
    diagnostics::warned(fmt::format("[session] '{}' was not in the registry when restarting it: {}", thread_id,
                                    removed.error().to_string()));
  }
  std::optional<std::string> session_id;
  const auto resume_args = resume_for(profile, target->folder, where.launched, session_id);
  // The old session has left the registry by now, so a failure here leaves the thread without one.
  MQ_TRY(launch(app, thread_id, profile, target->folder, resume_args, briefing, size));

  after_registration(app, thread_id, where);
  note_session_started(app, thread_id);
  agents::waiting::arm_waiting(app, thread_id, marks_of(target->profile), target->folder);
  delivery_hooks().on_session_start(app, thread_id);
  // Set just when the profile changed, and handed over after the ordinary start hook, so that the
  // delivery already knows of the session.
  if (handoff) delivery_hooks().handoff_on_session_start(app, thread_id, std::move(*handoff));
  diagnostics::session(thread_id, "restart", {{"profile", launch_profile_id}});
  return SessionStarted{.session_id = std::move(session_id)};
}

}  // namespace mq::pty::session
