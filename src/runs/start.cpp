// run_start and the run sink.
#include "runs/start.h"

#include "diagnostics/diagnostics.h"
#include "git/chains.h"
#include "git/write.h"
#include "governance/engine/task_status.h"
#include "lib/app.h"
#include "lib/event_switch.h"
#include "repo_commands/repo_commands.h"
#include "runs/chain_start.h"
#include "runs/dossier.h"
#include "runs/profiles.h"
#include "tasks/store.h"
#include "threads/registry.h"
#include "util/result.h"
#include "util/text.h"

namespace mq::runs {
namespace {

using commands::RunKind;
using commands::RunMode;
using threads::model::Role;

// A fresh chain-runner run where the last run of the governed worktree was approved has to be
// asked for explicitly; anything unclear lets the later steps speak.
std::expected<void, CoreError> previous_run_check(const ThreadRoots& tuple, const VzkPlan& plan, bool rerun_approved) {
  // A missing executable passes here because `invocation_for` refuses it later with an error that
  // names the real cause. In the same way a missing or ambiguous governed root is left to
  // `root_for`.
  if (rerun_approved || !plan.exe) return {};
  const auto governed = the_governed_root(tuple.roots);
  if (!governed) return {};
  const auto record = vzk_record(governed->worktree);
  if (!record) return {};
  const auto verdict = verdict::of(*plan.exe, *record);
  const auto* decided = std::get_if<verdict::Decided>(&verdict);
  // Only a decided verdict with exactly this outcome stops the start. A run that was never
  // decided, or decided otherwise, can be started again without asking.
  if (decided != nullptr && decided->outcome == "APPROVED") {
    return std::unexpected(CoreError::vzk_previous_run_approved());
  }
  return {};
}

// Picks the folder a run works in. Only `build` and `run` look at `given`, and it must equal the
// worktree of one of the thread's roots character by character, so `/w/a/` does not match `/w/a`
// and a request cannot name a folder outside the thread. The other kinds find their root by role.
std::expected<threads::model::Root, CoreError> root_for(const ThreadRoots& tuple, RunKind kind, const std::string& given) {
  switch (kind) {
    case RunKind::build:
    case RunKind::run:
      for (const auto& root : tuple.roots) {
        if (root.worktree == given) return root;
      }
      return std::unexpected(CoreError::root_missing_not_mounted(given));
    case RunKind::test:
      for (const auto& root : tuple.roots) {
        if (root.role == Role::governance) return root;
      }
      return std::unexpected(CoreError::root_missing_no_governance());
    case RunKind::vzk:
      // Unlike the governance root, where the first match wins, this one must be the only one of
      // its role.
      return the_governed_root(tuple.roots);
  }
  return std::unexpected(CoreError::root_missing_no_governance());
}

// Turns the kind into the program to run. For `build` and `run` the command is declared per
// repository, so all worktrees of one repository share it.
std::expected<Invocation, CoreError> invocation_for(RunKind kind, const threads::model::Root& root,
                                                    const std::filesystem::path& commands_file, const VzkPlan& plan) {
  switch (kind) {
    case RunKind::build:
    case RunKind::run: {
      MQ_ASSIGN_OR_RETURN(auto spec, commands::lookup_in(commands_file, root.repo, kind));
      // The lookup can succeed and still find nothing: an unreadable declaration has already
      // returned its own error above, and an empty result means that no command was declared.
      if (!spec) return std::unexpected(CoreError::command_undeclared(root.repo, std::string(commands::to_string(kind))));
      return Invocation::of(*spec);
    }
    case RunKind::test: {
      MQ_ASSIGN_OR_RETURN(auto spec, governance::engine::test_command());
      return Invocation::of(spec);
    }
    case RunKind::vzk:
      // The order matters: the path is dereferenced in the next check, so an undeclared executable
      // has to be ruled out first.
      if (!plan.exe) return std::unexpected(CoreError::vzk_exe_undeclared());
      if (plan.exe_missing) return std::unexpected(CoreError::vzk_exe_missing(*plan.exe));
      return vzk_spec(*plan.exe, plan.mode == RunMode::resume, root.worktree, plan.subject, {}, plan.profile);
  }
  return std::unexpected(CoreError::vzk_exe_undeclared());
}

}  // namespace

// Works in three stages: checks that reserve nothing, then the reservation, then the steps that
// prepare the worktree and spawn the session. A new step that can fail belongs before `reserve`,
// or has to go through `release`; otherwise the ordinal stays live and blocks the next build, run
// or test of that kind in the thread.
std::expected<registry::RunState, CoreError> run_start(const lib::App& app,
                                                       std::shared_ptr<registry::RunRegistry> registry,
                                                       const threads::registry::ThreadRegistry& threads,
                                                       const RunRequest& request) {
  const RunKind kind = request.kind;
  const RunMode mode = request.mode.value_or(RunMode::fresh);
  MQ_ASSIGN_OR_RETURN(const auto tuple, tuple_of(threads, request.thread_id));
  MQ_ASSIGN_OR_RETURN(const auto plan,
                      VzkPlan::resolve(kind, request.thread_id, std::nullopt, request.profile, mode != RunMode::fresh, mode));
  // A chain leaves here, before anything is reserved, and `start_chain` takes over the registry
  // handle. The steps below therefore see only fresh and resumed runs.
  if (kind == RunKind::vzk && mode == RunMode::chain) {
    return start_chain(ChainStart{.app = &app,
                                  .registry = std::move(registry),
                                  .thread = tuple.thread,
                                  .developments = tuple.developments,
                                  .roots = tuple.roots,
                                  .thread_id = request.thread_id,
                                  .repository = request.repo,
                                  .size = request.size,
                                  .plan = plan,
                                  .subject = Subject{},
                                  .task_launch = std::nullopt,
                                  .rerun_approved = request.rerun_approved.value_or(false)});
  }
  // Resuming continues the earlier run, so only a fresh start has to ask about an approved one.
  if (kind == RunKind::vzk && mode == RunMode::fresh) {
    MQ_TRY(previous_run_check(tuple, plan, request.rerun_approved.value_or(false)));
  }
  MQ_ASSIGN_OR_RETURN(const auto commands_file, commands::commands_path());
  MQ_ASSIGN_OR_RETURN(const auto root, root_for(tuple, kind, request.root));
  const std::filesystem::path folder = root.worktree;
  MQ_ASSIGN_OR_RETURN(const auto invocation, invocation_for(kind, root, commands_file, plan));
  // A failure here is only logged, and the run goes ahead. The path and the error text are escaped
  // so that control characters in them cannot break up the log.
  if (auto excluded = git::write::exclude_ours(folder); !excluded) {
    diagnostics::warned("[runs] our own directories were not excluded in " + util::text::escaped_for_log(folder.string()) + ": " +
                        util::text::escaped_for_log(excluded.error().to_string()));
  }
  const std::string started_at = tasks::now_iso8601();
  // Reserving before the slow steps settles a race between two starts of the same build: the
  // second is refused here, before it has spawned anything. A refusal holds no ordinal, so it can
  // return directly.
  MQ_ASSIGN_OR_RETURN(const auto ordinal, registry->reserve(request.thread_id, kind, folder, started_at, std::nullopt));
  auto release = [&](CoreError error) -> std::expected<registry::RunState, CoreError> {
    registry->release(ordinal);
    return std::unexpected(std::move(error));
  };
  if (kind == RunKind::vzk) {
    // Comes before the spawn, so the program does not start while its branch is still unpublished.
    if (auto published = ensure_branch_published(folder); !published) return release(std::move(published).error());
    // `task_for` yields nothing for a resumed run, so the subject file of the earlier start stays
    // as it is.
    if (auto text = task_for(kind, mode, tuple.thread, tuple.developments)) {
      if (auto written = write_task(plan.subject, *text); !written) return release(std::move(written).error());
    }
  }
  // The sink needs the ordinal and so can only be built after the reservation. The registry handle
  // is copied, not moved, because `release` and `attach` still use it.
  auto sink = run_sink(app, registry, kind, ordinal);
  auto session = spawn(request.thread_id, invocation, folder, request.size, std::move(sink));
  if (!session) return release(std::move(session).error());
  // No `release` here: `attach` refuses when the reservation is already gone, and it ends the
  // session it was given itself.
  MQ_TRY(registry->attach(ordinal, std::move(*session)));
  // The state is always reported as running, even if a short command has already ended by now;
  // that news travels through the sink.
  return registry::RunState{.ordinal = ordinal,
                            .thread_id = request.thread_id,
                            .kind = kind,
                            .root = folder.string(),
                            .identifier = std::nullopt,
                            .started_at = started_at,
                            .exit = registry::Exit::running()};
}

pty::session::SessionSink run_sink(const lib::App& app, std::shared_ptr<registry::RunRegistry> registry,
                                   RunKind kind, std::uint64_t ordinal) {
  // The sink holds a plain pointer to the app, which must therefore outlive the session. The
  // registry is shared, so a late exit can still be recorded.
  return [app = &app, registry = std::move(registry), kind, ordinal](pty::session::SessionEvent event) {
    if (const auto* output = std::get_if<pty::session::Output>(&event)) {
      lib::events::run_if_on([&] { emit_output(*app, ordinal, output->text, kind, output->id); });
      return;
    }
    auto ended = [&](const std::string& id, std::optional<std::int32_t> code) {
      // Recording stands outside the event switch, so the run ends in the registry even when no
      // events are sent. It comes first so that a listener who lists the runs on `run_exit` finds
      // this one ended.
      registry->finished(ordinal, code);
      lib::events::run_if_on([&] {
        emit_exit(*app, RunExitPayload{.ordinal = ordinal, .thread_id = id, .kind = kind, .code = code, .step = std::nullopt});
      });
    };
    if (const auto* exit = std::get_if<pty::session::Exit>(&event)) ended(exit->id, exit->code);
    // A program that could not be launched ends the run like any exit; without this its ordinal
    // would stay live. An event holds one alternative, so at most one of these two lines acts.
    if (const auto* failed = std::get_if<pty::session::LaunchFailed>(&event)) ended(failed->id, failed->code);
  };
}

std::expected<void, CoreError> worktree_reset(registry::RunRegistry& registry,
                                              const threads::registry::ThreadRegistry& threads,
                                              const std::string& thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto tuple, tuple_of(threads, thread_id));
  return worktree_reset_in(registry, thread_id, tuple.roots);
}

// All refusals come before the reset: no single governed root, a live run, or a folder that is not
// a linked worktree. Keep `reset_worktree` last, since it discards uncommitted work.
std::expected<void, CoreError> worktree_reset_in(registry::RunRegistry& registry, const std::string& thread_id,
                                                 const std::vector<threads::model::Root>& roots) {
  MQ_ASSIGN_OR_RETURN(const auto governed, the_governed_root(roots));
  MQ_ASSIGN_OR_RETURN(const auto runs, registry.list(thread_id));
  for (const auto& run : runs) {
    // One live run of any kind is enough to refuse, because it could be working on the files that
    // the reset would replace. The error names the kind.
    if (!run.exit.ended) return std::unexpected(CoreError::worktree_reset_live(std::string(commands::to_string(run.kind))));
  }
  const std::filesystem::path worktree = governed.worktree;
  MQ_ASSIGN_OR_RETURN(const bool linked, git::worktree::is_linked_worktree(worktree));
  // A repository's main checkout is not a linked worktree, so it is never reset from here.
  if (!linked) return std::unexpected(CoreError::worktree_not_managed(worktree.string()));
  return git::write::reset_worktree(worktree);
}

}  // namespace mq::runs
