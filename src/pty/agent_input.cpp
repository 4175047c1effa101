// Input, resize and stop of agent sessions, and the start bookkeeping of threads.
#include "pty/agent_input.h"

#include <fmt/format.h>

#include <iostream>

#include "agents/waiting.h"
#include "catalog/catalog.h"
#include "diagnostics/diagnostics.h"
#include "lib/payloads.h"
#include "paths/paths.h"
#include "pty/delivery_hooks.h"
#include "pty/derive.h"
#include "pty/launched.h"
#include "pty/registry.h"
#include "pty/session_folder.h"
#include "pty/shell.h"
#include "pty/stopped.h"
#include "request_history/store.h"
#include "tasks/store.h"
#include "threads/catalog.h"
#include "threads/record_file.h"
#include "threads/registry.h"
#include "threads/work_facts.h"
#include "threads/work_state.h"
#include "util/file_id.h"
#include "util/json_write.h"
#include "util/result.h"

namespace mq::pty::session {
namespace {

// Passes input, resizes and stops to the session registered for a thread and keeps the records
// that depend on them. In session_write only a failed write reaches the caller; once the bytes are
// in the session, trouble with folder marks, start time, history or the event becomes a warning.
// session_write_in shares the write and the first-use step. A kill goes through the stop list
// before the registry. Both functions that change thread records hold the record files and read
// the record again before writing it.
constexpr std::string_view paste_start = "\x1b[200~";
// Terminals in bracketed paste mode put these markers, six bytes each, around pasted text.
constexpr std::string_view paste_end = "\x1b[201~";

void trace_write(std::string_view thread_id, std::string_view data) {
  std::string quoted;
  // Written as a JSON string so that control bytes such as escape and CR show up escaped and the
  // trace stays on one line; the byte count is that of the raw data.
  util::json::append_string(quoted, data);
  std::cerr << fmt::format("[trace] session_write thread={} bytes={} raw={}\n", thread_id, data.size(), quoted);
}

// Writes into the registered session; true when it was the session's first real input.
std::expected<bool, CoreError> write_into(lib::App& app, std::string_view thread_id, std::string_view data) {
  return app.get<registry::SessionRegistry>().with_session(
      thread_id, [data](PtySession& session) { return session.write(data); });
}

// The work is done by mark_root_used, which gets the folder lookup and the marking as callbacks.
// It runs after the input has been written, so a failure is only logged.
void note_first_use(lib::App& app, std::string_view thread_id) {
  const SessionFolders folders{
      .session_cwd = [](const threads::model::Thread& thread) { return session_cwd(thread); },
      .mark_launched = [](const std::filesystem::path& folder) -> std::expected<void, CoreError> {
        MQ_ASSIGN_OR_RETURN(const auto file, pty::launched::path());
        return pty::launched::mark_in(file, folder);
      },
  };
  if (auto marked = mark_root_used(app.get<threads::registry::ThreadRegistry>(), thread_id, folders); !marked) {
    diagnostics::warned(
        fmt::format("[session] could not record the first use of '{}': {}", thread_id, marked.error().to_string()));
  }
}

void note_start(lib::App& app, std::string_view thread_id) {
  auto& facts = app.get<WorkFacts>();
  // This runs for each real input, so the fact in memory spares reading the record file again once
  // the start is known.
  if (const auto fact = facts.of(thread_id); fact && fact->start_noted) return;
  const auto folder = paths::threads_dir();
  if (!folder) return;
  const StartMark mark = mark_started_in(*folder, thread_id);
  // Leaves start_noted unset when there was no record or the write failed, so the next real input
  // tries again.
  if (mark == StartMark::nothing_done) return;
  (void)facts.note(thread_id, [](WorkFact& fact) { fact.start_noted = true; });
  // A record that had already started changes nothing, so the work state is recomputed only when
  // the start time was written just now.
  if (mark == StartMark::started_now) recompute_work_state(app, thread_id);
}

}  // namespace

std::string history_text(std::string_view typed) {
  // The CR has to go first, or it would hide the end marker. A pasted "hi" sent with CR has 15
  // bytes: 14 remain after this step, the paste test matches, and "hi" is kept.
  if (typed.ends_with('\r')) typed.remove_suffix(1);
  // Twelve is the length of both markers together; a text of exactly that length is an empty paste
  // and gives an empty string.
  if (typed.size() >= 12 && typed.starts_with(paste_start) && typed.ends_with(paste_end)) {
    typed.remove_prefix(paste_start.size());
    typed.remove_suffix(paste_end.size());
  }
  return std::string(typed);
}

std::expected<void, CoreError> session_write(lib::App& app, std::string_view thread_id, std::string_view data,
                                             const std::optional<lib::SubmittedPrompt>& prompt,
                                             const std::optional<lib::RequestDeclaration>& request) {
  if (diagnostics::trace()) trace_write(thread_id, data);
  // Tested once because it decides two things on either side of the write: the delivery gesture
  // before it and the start bookkeeping after it.
  const bool real = is_real_input(data);
  if (real) delivery_hooks().on_real_input(app, thread_id);
  // A failed write returns here, so input that did not reach the session leaves no start time,
  // history entry or event.
  MQ_ASSIGN_OR_RETURN(const bool first, write_into(app, thread_id, data));
  if (first) note_first_use(app, thread_id);
  if (real) note_start(app, thread_id);

  std::optional<std::pair<std::string_view, request_history::Via>> entry;
  // At most one history entry is made, and the request wins: if both are given, its text and via
  // are stored, while the event below still carries the prompt's text.
  if (request) {
    entry.emplace(request->text, request->via);
  } else if (prompt) {
    entry.emplace(prompt->text, request_history::Via::user);
  }
  if (entry) {
    if (auto appended = app.get<request_history::RequestHistoryStore>().append(thread_id, tasks::now_iso8601(),
                                                                               entry->second, history_text(entry->first));
        !appended) {
      diagnostics::warned("[request-history] could not append: " + appended.error().to_string());
    }
  }
  if (prompt) {
    // Unlike the std::expected results above, a value from emit means failure and holds its
    // message. The event sends the prompt text unchanged, not passed through history_text.
    if (auto failed = app.emit("session_prompt_submitted",
                               nlohmann::ordered_json(lib::SessionPromptSubmittedPayload{
                                   .thread_id = std::string(thread_id), .text = prompt->text, .at = tasks::now_iso8601()}))) {
      diagnostics::warned("[ipc] session_prompt_submitted could not be emitted: " + *failed);
    }
  }
  return {};
}

std::expected<void, CoreError> session_write_in(lib::App& app, std::string_view thread_id, std::string_view text) {
  MQ_ASSIGN_OR_RETURN(const bool first, write_into(app, thread_id, text));
  if (first) note_first_use(app, thread_id);
  return {};
}

StartMark mark_started_in(const std::filesystem::path& threads_dir, std::string_view thread_id) {
  // Held from the read to the write, so another holder cannot change the record in between and
  // have its change overwritten.
  auto files = threads::hold_record_files();
  // A record that cannot be read is treated like one that does not exist: nothing is written over
  // it.
  auto record = files.reread(threads_dir, thread_id).value_or(std::nullopt);
  if (!record) return StartMark::nothing_done;
  // The first start time stands; later starts do not move it.
  if (record->started_at) return StartMark::started_before;
  record->started_at = threads::model::now_iso8601();
  if (auto written = catalog::write(threads_dir, thread_id, *record); !written) {
    diagnostics::warned(
        fmt::format("[state] could not record that '{}' started: {}", thread_id, written.error().to_string()));
    return StartMark::nothing_done;
  }
  return StartMark::started_now;
}

std::expected<void, CoreError> session_resize(lib::App& app, std::string_view thread_id, std::uint16_t cols,
                                              std::uint16_t rows) {
  // A failed resize returns here, so the diagnostics line stands only for sizes the session
  // accepted.
  MQ_TRY(app.get<registry::SessionRegistry>().with_session(
      thread_id, [cols, rows](PtySession& session) { return session.resize(cols, rows); }));
  diagnostics::session(thread_id, "resize", {{"cols", cols}, {"rows", rows}});
  return {};
}

namespace {

// Takes the session out of the registry and kills it; once it is gone, the thread's task
// identifiers are derived.
std::expected<void, CoreError> end_session(registry::SessionRegistry& registry, std::string_view thread_id) {
  auto removed = registry.remove(thread_id);
  if (removed) derive_identifiers(thread_id);
  return removed;
}

}  // namespace

std::expected<void, CoreError> session_kill_in(const std::filesystem::path& stop_list,
                                               registry::SessionRegistry& registry, std::string_view thread_id) {
  // Marked before the removal, so the window does not find the session gone while the thread is
  // still off the list. If the removal then fails, the mark stays.
  if (auto marked = stopped_sessions::mark_in(stop_list, thread_id); !marked) {
    diagnostics::warned(fmt::format("[stopped] could not write '{}' down as stopped: {}; the session is being ended "
                                    "anyway and the stop will not survive closing the application",
                                    thread_id, marked.error().to_string()));
  }
  return end_session(registry, thread_id);
}

std::expected<void, CoreError> session_kill(lib::App& app, std::string_view thread_id) {
  // Sessions are registered under thread ids, and no thread has an id that cannot name its record
  // file: there is nothing to stop, and such an id must reach no file.
  if (!util::is_safe_file_id(thread_id)) return std::unexpected(CoreError::session_not_found(std::string(thread_id)));
  agents::waiting::drop_waiting(app, thread_id);
  auto& sessions = app.get<registry::SessionRegistry>();
  std::expected<void, CoreError> removed;
  if (app.get<threads::registry::ThreadRegistry>().names_no_thread(thread_id)) {
    // The stop list keeps the window from starting a thread's session again; an id that names no
    // thread would only stay there for ever. A session under it is still ended.
    removed = end_session(sessions, thread_id);
  } else {
    const auto home = paths::morvaquentis_home();
    // Without a home folder the path stays empty; the session is ended all the same, since
    // session_kill_in does not stop at a failed mark.
    const std::filesystem::path stop_list = home ? *home / "stopped.json" : std::filesystem::path();
    removed = session_kill_in(stop_list, sessions, thread_id);
  }
  if (removed) diagnostics::session(thread_id, "kill", {});
  registry::note_session_ended(app, thread_id);
  return removed;
}

std::vector<std::string> stop_progress_records(const std::filesystem::path& threads_dir) {
  auto loaded = threads::catalog::load_all(threads_dir);
  // A folder that cannot be listed gives the same empty result as one with nothing to stop, so
  // start-up goes on.
  if (!loaded) return {};
  std::vector<std::string> stopped;
  for (const auto& listed : loaded->records) {
    // A cheap first filter on the listing, without the lock; the state that counts is tested again
    // on the fresh record below.
    if (listed.state != threads::model::ThreadState::progress) continue;
    // The file again under the lock: the listing is already old, and writing it back could undo a
    // change made since or bring back a record that a deletion took.
    auto files = threads::hold_record_files();
    auto current = files.reread(threads_dir, listed.id).value_or(std::nullopt);
    if (!current || current->state != threads::model::ThreadState::progress) continue;
    threads::model::Thread record = std::move(*current);
    // Removes any `state` kept among the extra fields, so the typed state set next is the only one
    // in the record.
    record.extra.erase("state");
    record.state = threads::model::ThreadState::stopped;
    if (auto written = catalog::write(threads_dir, record.id, record); !written) {
      diagnostics::warned(
          fmt::format("[state] '{}' could not be stopped at boot: {}", record.id, written.error().to_string()));
      // One failed write does not hold up the others; the thread keeps `progress` on disk and its
      // id is left out of the result.
      continue;
    }
    stopped.push_back(record.id);
  }
  return stopped;
}

}  // namespace mq::pty::session
