// Deriving, storing and announcing the work state of threads.
#include "threads/work_state.h"

#include <fmt/format.h>

#include "catalog/catalog.h"
#include "diagnostics/diagnostics.h"
#include "lib/payloads.h"
#include "paths/paths.h"
#include "threads/record_file.h"
#include "threads/registry.h"
#include "threads/work_facts.h"
#include "util/text.h"

namespace mq {
namespace {

using threads::model::Thread;
using threads::model::ThreadState;

// Works out a thread's state from the noted facts, the session's liveness and the record file, and
// stores it there when it changed. A recompute gathers the inputs, lets work_state_in reread,
// derive and write under one hold of the record files, and emits an event only after a successful
// write. The rename and add-root wrappers read the record before the registry rewrites it, then
// compare the two and put back a work state that was lost.
bool same_work_state(const Thread& a, const Thread& b) {
  // A stored value that is no ThreadState, such as "paused", sits in `extra` under the same key,
  // so it has to be compared as well.
  const auto kept = [](const Thread& thread) -> const nlohmann::ordered_json* {
    const auto it = thread.extra.find("state");
    return it == thread.extra.end() ? nullptr : &it->second;
  };
  const auto* kept_a = kept(a);
  const auto* kept_b = kept(b);
  const bool kept_equal = (kept_a == nullptr) == (kept_b == nullptr) && (kept_a == nullptr || *kept_a == *kept_b);
  // Only a lost start counts as a difference; one that `a` lacks and `b` has is fine.
  const bool lost_start = !b.started_at && a.started_at;
  return a.state == b.state && kept_equal && !lost_start;
}

}  // namespace

SessionLive& session_live() {
  // Callers replace the answer by assigning through the returned reference. Nothing guards that
  // assignment, so it must happen before other threads call.
  static SessionLive live = [](lib::App&, std::string_view) { return false; };
  return live;
}

ThreadState derive_work_state(WorkInputs inputs, std::optional<ThreadState> stored, bool started) {
  if (inputs.done) return ThreadState::done;
  // A stored state other than not_started keeps a thread active across restarts: stored progress
  // with no launch and nothing live gives stopped. Stored done is active too, so it does not stay
  // done once `inputs.done` is false.
  const bool active = inputs.attempted || (stored && *stored != ThreadState::not_started);
  if (active) {
    if (!inputs.live) return ThreadState::stopped;
    return started ? ThreadState::progress : ThreadState::not_started;
  }
  if (!started) return ThreadState::not_started;
  return inputs.live ? ThreadState::progress : ThreadState::stopped;
}

std::optional<ThreadState> work_state_in(const ThreadPath& dir, std::string_view id, WorkInputs inputs) {
  // Held from the reread to the write, so the state goes into the same record it was derived from.
  auto files = threads::hold_record_files();
  std::optional<Thread> record = files.reread(dir, id).value_or(std::nullopt);
  if (!record) return std::nullopt;
  const ThreadState next = derive_work_state(inputs, record->state, record->started_at.has_value());
  // A record without a state that derives not_started is left alone, and an unknown value in
  // `extra` then survives.
  if (next == record->state.value_or(ThreadState::not_started)) return std::nullopt;
  // The old value in `extra` uses the same key as the new state, so it must go first.
  record->extra.erase("state");
  record->state = next;
  if (auto written = catalog::write(dir, id, *record); !written) {
    diagnostics::warned(fmt::format("[state] could not write the work state of '{}': {}", util::text::escaped_for_log(id),
                                    util::text::escaped_for_log(written.error().to_string())));
    return std::nullopt;
  }
  return next;
}

void recompute_work_state(lib::App& app, std::string_view id) {
  auto home = paths::quillaret_home();
  if (!home) {
    diagnostics::warned(fmt::format("[state] no catalog directory; '{}' keeps what it had", util::text::escaped_for_log(id)));
    return;
  }
  // No entry and a poisoned lock both give the defaults: nothing attempted, pieces unknown, so
  // only the stored record and the live session decide.
  const WorkFact facts = app.get<WorkFacts>().of(id).value_or(WorkFact{});
  // The session registry is asked only when no fact already says the session is gone.
  const bool live = !facts.session_ended && !facts.agent_absent && session_live()(app, id);
  const auto state = work_state_in(*home / "threads", id,
                                   {.done = facts.pieces_done == PiecesDone::yes,
                                    .attempted = facts.launch_attempted,
                                    .live = live});
  // None also covers a failed write, so no state is announced that the file does not hold.
  if (!state) return;
  const lib::ThreadStatePayload payload{.thread_id = std::string(id),
                                        .state = std::string(threads::model::to_string(*state))};
  if (auto failed = app.emit("thread_state_changed", nlohmann::ordered_json(payload))) {
    diagnostics::warned(
        fmt::format("[state] thread_state_changed could not be emitted: {}", util::text::escaped_for_log(*failed)));
  }
}

Thread restore_work_state(const ThreadPath& dir, const std::optional<Thread>& before, Thread after) {
  // The order of the arguments matters, since a lost start is looked for in one direction only.
  // When nothing was lost, the record files are not held at all.
  if (!before || same_work_state(*before, after)) return after;
  auto files = threads::hold_record_files();
  // The file again, not `after`: what was written since the operation (a session id) stays, and
  // a record that a deletion took meanwhile is not written back.
  auto current = files.reread(dir, after.id);
  // If the reread fails, only the returned copy gets the old state back and nothing is written.
  if (!current) {
    after.keep_work_state_of(*before);
    return after;
  }
  Thread kept = current->value_or(std::move(after));
  kept.keep_work_state_of(*before);
  if (auto written = catalog::write(dir, kept.id, kept); !written) {
    diagnostics::warned(fmt::format("[state] '{}' kept the name it was given and lost its work state: {}",
                                    util::text::escaped_for_log(kept.id),
                                    util::text::escaped_for_log(written.error().to_string())));
  }
  return kept;
}

std::expected<Thread, CoreError> rename_keeping_work_state(threads::registry::ThreadRegistry& registry,
                                                           const ThreadPath& dir, std::string_view id,
                                                           std::string_view name) {
  // Must be read before the registry call, which rewrites the file this copy is taken from.
  std::optional<Thread> before = thread_record(dir, id);
  MQ_ASSIGN_OR_RETURN(Thread after, registry.rename(dir, id, name));
  return restore_work_state(dir, before, std::move(after));
}

std::expected<Thread, CoreError> add_root_keeping_work_state(threads::registry::ThreadRegistry& registry,
                                                             const ThreadPath& dir, std::string_view id,
                                                             const std::string& repo,
                                                             threads::model::Role role) {
  // As in the rename, the record has to be read before the registry rewrites it.
  std::optional<Thread> before = thread_record(dir, id);
  MQ_ASSIGN_OR_RETURN(Thread after, registry.add_root(dir, id, repo, role));
  return restore_work_state(dir, before, std::move(after));
}

std::expected<void, CoreError> mark_root_used(const threads::registry::ThreadRegistry& registry,
                                              std::string_view id, const SessionFolders& sessions) {
  MQ_ASSIGN_OR_RETURN(const Thread thread, registry.get(id));
  MQ_ASSIGN_OR_RETURN(const ThreadPath folder, sessions.session_cwd(thread));
  // Reached only when both the thread and its folder were found, so a failed lookup marks nothing.
  return sessions.mark_launched(folder);
}

}  // namespace mq
