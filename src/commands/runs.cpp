// Command handlers of runs and chains.
#include "commands/install.h"

#include <optional>
#include <string>

#include "governance/cache.h"
#include "lib/arg_records.h"
#include "pty/neighbours.h"
#include "repo_commands/repo_commands.h"
#include "runs/dossier.h"
#include "runs/profiles.h"
#include "runs/registry.h"
#include "runs/start.h"
#include "runs/task_chains.h"
#include "threads/registry.h"
#include "util/result.h"

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;
using lib::done;
using runs::registry::RunRegistry;

// The path is worked out on each call; if that fails, its error is the answer and no file is read.
Result commands_load(App&, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto path, commands_path());
  MQ_ASSIGN_OR_RETURN(auto list, load_from(path));
  return nlohmann::ordered_json(list);
}

// Answers the whole list as it stands after the save, not just the saved entry, so the caller
// needs no second load. The entry replaces the stored one as a whole: a command left out of it is
// gone afterwards.
Result commands_save(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(auto entry, args.required<RepoCommands>("entry"));
  MQ_ASSIGN_OR_RETURN(auto list, save(std::move(entry)));
  return nlohmann::ordered_json(list);
}

// A missing threadId travels on as an empty optional, not as an empty string, so the registry can
// tell "no thread named" from a thread id.
Result runs_list(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.optional<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(auto runs, app.get<RunRegistry>().list(thread_id));
  return nlohmann::ordered_json(runs);
}

// The run is addressed by thread and kind, not by ordinal. The answer only says that the request
// was passed on; the run ends later, in its own time, and its exit is reported by an event.
Result run_interrupt(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto kind, args.required<RunKind>("kind"));
  return done(app.get<RunRegistry>().interrupt(thread_id, kind));
}

// Unlike an interrupt, a kill ends the run without an exit code. Repeating it once the run has
// ended still answers null and no error.
Result run_kill(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto kind, args.required<RunKind>("kind"));
  return done(app.get<RunRegistry>().kill(thread_id, kind));
}

// Reads the arguments one by one into a request; the first that fails to convert ends the call
// with its error, so nothing is launched from a half-filled request. The answer is the state of a
// run that may still be going, with its ordinal as the key to later events.
Result run_start(App& app, const Args& args) {
  runs::RunRequest request;
  MQ_ASSIGN_OR_RETURN(request.thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(request.kind, args.required<RunKind>("kind"));
  MQ_ASSIGN_OR_RETURN(request.root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto size, args.optional<lib::SizeArg>("size"));
  // Without a size argument request.size keeps its default, and the choice of a size is left to
  // the start itself.
  if (size) request.size = runs::Size{.cols = size->cols, .rows = size->rows};
  MQ_ASSIGN_OR_RETURN(request.mode, args.optional<RunMode>("mode"));
  MQ_ASSIGN_OR_RETURN(request.repo, args.optional<std::string>("repo"));
  MQ_ASSIGN_OR_RETURN(request.profile, args.optional<std::string>("profile"));
  // Kept as an optional, so a missing flag stays distinct from an explicit false; task_chain_start
  // below folds the two together.
  MQ_ASSIGN_OR_RETURN(request.rerun_approved, args.optional<bool>("rerunApproved"));
  MQ_ASSIGN_OR_RETURN(auto state, runs::run_start(app, app.shared<RunRegistry>(),
                                                  app.get<threads::registry::ThreadRegistry>(), request));
  return nlohmann::ordered_json(state);
}

// The task is named twice, by number and by identifier, and both are required. The runs::
// qualifier on the call is needed, because the bare name means this handler.
Result task_chain_target(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto task_id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto identifier, args.required<std::string>("identifier"));
  MQ_ASSIGN_OR_RETURN(auto target, runs::task_chain_target(app.get<threads::registry::ThreadRegistry>(),
                                                           app.get<governance::Cache>(), app.get<RunRegistry>(),
                                                           task_id, identifier));
  return nlohmann::ordered_json(target);
}

Result task_chain_start(App& app, const Args& args) {
  runs::TaskChainRequest request;
  MQ_ASSIGN_OR_RETURN(request.task_id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(request.identifier, args.required<std::string>("identifier"));
  MQ_ASSIGN_OR_RETURN(request.profile, args.optional<std::string>("profile"));
  MQ_ASSIGN_OR_RETURN(const auto rerun, args.optional<bool>("rerunApproved"));
  // Absent and false both become false, so only an explicit true lets an approved run be repeated.
  request.rerun_approved = rerun.value_or(false);
  MQ_ASSIGN_OR_RETURN(auto state, runs::task_chain_start(app, app.shared<RunRegistry>(),
                                                         app.get<threads::registry::ThreadRegistry>(),
                                                         app.shared<runs::registry::TaskLaunches>(), request));
  return nlohmann::ordered_json(state);
}

// Works with the same TaskLaunches that task_chain_start uses, so both commands look at one record
// of launches. The thread goes out through threads::model::to_json, the form the thread files are
// read from.
Result task_development_thread(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto task_id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto identifier, args.required<std::string>("identifier"));
  MQ_ASSIGN_OR_RETURN(auto thread, runs::task_development_thread(app.get<threads::registry::ThreadRegistry>(),
                                                                 app.shared<runs::registry::TaskLaunches>(), task_id,
                                                                 identifier));
  return threads::model::to_json(thread);
}

// The run registry is needed beside the threads because a reset is refused while a run of the
// thread is live. The refusal comes before any file in the worktree is touched.
Result worktree_reset(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  return done(runs::worktree_reset(app.get<RunRegistry>(), app.get<threads::registry::ThreadRegistry>(), thread_id));
}

// The executable has to be declared first: without one, questioned_exe fails and that error is the
// answer, with no profiles looked up.
Result vzk_profiles(App&, const Args&) {
  MQ_ASSIGN_OR_RETURN(const auto exe, runs::questioned_exe());
  MQ_ASSIGN_OR_RETURN(auto profiles, runs::profiles::discover(exe));
  return nlohmann::ordered_json(profiles);
}

// Success carries no data and answers null; a profile that does not pass comes back as an error,
// not as false.
Result vzk_profile_check(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto profile, args.required<std::string>("profile"));
  return done(runs::vzk_profile_check(profile));
}

// Takes the ordinal, so a run can still be asked about after it has ended; an ordinal that names
// no run is an error.
Result vzk_state(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto ordinal, args.required<std::uint64_t>("ordinal"));
  MQ_ASSIGN_OR_RETURN(auto state, runs::vzk_state(app.get<RunRegistry>(), ordinal));
  return nlohmann::ordered_json(state);
}

Result vzk_last_run(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(auto last, runs::vzk_last_run(app.get<threads::registry::ThreadRegistry>(), thread_id));
  // A thread without a last run is an ordinary case and gives an empty answer, not an error.
  if (!last) return {};
  return nlohmann::ordered_json(*last);
}

// Only the thread registry goes in, so the answer does not depend on the registry's list of runs.
// Both true and false are successes; errors are kept for a lookup that failed.
Result vzk_run_exists(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const bool exists, runs::vzk_run_exists(app.get<threads::registry::ThreadRegistry>(), thread_id));
  return nlohmann::ordered_json(exists);
}

}  // namespace

// Sets the hook through which the terminal code asks about runs, then fills the command table. The
// strings are the names callers dispatch by, so renaming a handler must leave its string alone.
void install_runs(lib::CommandTable& table) {
  // The thread terminal opens in the folder of the thread's first chain-runner run.
  pty::neighbours().chain_run_root = [](App& app, std::string_view thread_id) -> pty::Neighbours::MaybeFolder {
    MQ_ASSIGN_OR_RETURN(const auto runs, app.get<RunRegistry>().list(std::string(thread_id)));
    // List order decides. With a build in /a, then vzk runs in /b and /c, the folder is /b.
    for (const auto& run : runs) {
      if (run.kind == RunKind::vzk) return std::optional<std::filesystem::path>(run.root);
    }
    // No such run is a success holding an empty optional, which the caller can tell from a list
    // that could not be read.
    return std::optional<std::filesystem::path>();
  };
  table.task("commands_load", commands_load);
  table.task("commands_save", commands_save);
  table.task("runs_list", runs_list);
  table.task("run_interrupt", run_interrupt);
  table.task("run_kill", run_kill);
  table.task("run_start", run_start);
  table.task("worktree_reset", worktree_reset);
  table.task("task_chain_target", task_chain_target);
  table.task("task_chain_start", task_chain_start);
  table.task("task_development_thread", task_development_thread);
  table.task("vzk_profiles", vzk_profiles);
  table.task("vzk_profile_check", vzk_profile_check);
  table.task("vzk_state", vzk_state);
  table.task("vzk_last_run", vzk_last_run);
  table.task("vzk_run_exists", vzk_run_exists);
}

}  // namespace mq::commands
