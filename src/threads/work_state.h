// The work state of a thread: derived from the work facts, the record's `startedAt` and stored
// state, and whether its agent session is live; stored in the record file and announced with
// `thread_state_changed`. The registry's copies in memory are not touched.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app.h"
#include "threads/model.h"
#include "threads/registry.h"
#include "util/core_error.h"

namespace mq {

using ThreadPath = std::filesystem::path;

struct WorkInputs {
  bool done = false;       // every governance piece is done
  bool attempted = false;  // a launch was attempted in this run
  bool live = false;       // the thread's agent session is live
};

// The table: done wins; then an active thread (attempted, or stored as progress, stopped or
// done) is stopped unless live, and live it is progress once started, else not_started; an
// inactive one is not_started before its first input, then progress while live, else stopped.
[[nodiscard]] threads::model::ThreadState derive_work_state(
    WorkInputs inputs, std::optional<threads::model::ThreadState> stored, bool started);

// Derives the state of `<dir>/<id>.json` and writes it when it differs from the stored one (no
// stored state counting as not_started). The new state when written; none for a missing or
// unreadable record, an unchanged state or a failed write (logged). Any thread.
[[nodiscard]] std::optional<threads::model::ThreadState> work_state_in(const ThreadPath& dir,
                                                                       std::string_view id,
                                                                       WorkInputs inputs);

// Whether the thread's agent session is live. The sessions sit above the threads, so start-up
// plugs in the session registry's answer; until then no session is live. Set before the first
// command runs; any thread may call it.
using SessionLive = std::function<bool(lib::App&, std::string_view id)>;
[[nodiscard]] SessionLive& session_live();

// Derives, stores and announces the state of one thread. Never fails: problems are logged. Any
// thread; takes no lock while it reads or writes the record or emits.
void recompute_work_state(lib::App& app, std::string_view id);

// After an operation that rewrote the record, gives it back the work state `before` had (the
// file as read before the operation); `after` unchanged when `before` is none or the states
// already agree. A failed write is logged and the kept copy returned all the same.
[[nodiscard]] threads::model::Thread restore_work_state(const ThreadPath& dir,
                                                        const std::optional<threads::model::Thread>& before,
                                                        threads::model::Thread after);

// The registry's rename and add-root with the work state kept; their errors as they are.
[[nodiscard]] std::expected<threads::model::Thread, CoreError> rename_keeping_work_state(
    threads::registry::ThreadRegistry& registry, const ThreadPath& dir, std::string_view id,
    std::string_view name);
[[nodiscard]] std::expected<threads::model::Thread, CoreError> add_root_keeping_work_state(
    threads::registry::ThreadRegistry& registry, const ThreadPath& dir, std::string_view id,
    const std::string& repo, threads::model::Role role);

// The session services a thread's folder is found and marked with.
struct SessionFolders {
  // The folder in which the thread's agent session opens (threadNotFound when there is none).
  std::function<std::expected<ThreadPath, CoreError>(const threads::model::Thread&)> session_cwd;
  // Adds the folder to the launched-roots list, so later launches there resume.
  std::function<std::expected<void, CoreError>(const ThreadPath& folder)> mark_launched;
};

// Notes that the folder the thread's agent runs in has been used by a session. threadNotFound
// and the errors of the two services.
[[nodiscard]] std::expected<void, CoreError> mark_root_used(const threads::registry::ThreadRegistry& registry,
                                                            std::string_view id,
                                                            const SessionFolders& sessions);

}  // namespace mq
