// The run registry and the task launches.
#include "runs/registry.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

#include <signal.h>

#include "paths/paths.h"
#include "runs/persisted.h"
#include "util/result.h"

namespace mq::runs::registry {
namespace {

// Copies everything except the session, so the result can be used after the table lock is
// released. The ordinal is passed in because an entry does not hold its own key.
RunState state_of(std::uint64_t ordinal, const Entry& entry) {
  return RunState{.ordinal = ordinal,
                  .thread_id = entry.thread_id,
                  .kind = entry.kind,
                  .root = entry.root.string(),
                  .identifier = entry.identifier,
                  .started_at = entry.started_at,
                  .exit = entry.exit,
                  .step = entry.step};
}

// Signal 0 delivers nothing and merely tests for existence; the negative number addresses the
// whole group. A refusal such as EPERM still means that the group exists, so ESRCH alone counts as
// gone.
bool group_alive(pid_t group) { return ::kill(-group, 0) == 0 || errno != ESRCH; }

}  // namespace

void to_json(nlohmann::ordered_json& json, const RunState& state) {
  json = nlohmann::ordered_json::object();
  json["ordinal"] = state.ordinal;
  json["threadId"] = state.thread_id;
  json["kind"] = state.kind;
  json["root"] = state.root;
  if (state.identifier) json["identifier"] = *state.identifier;
  json["startedAt"] = state.started_at;
  if (state.exit.ended) {
    // Both branches are wrapped in the JSON type because a number and nullptr have no common type
    // for the conditional.
    json["exitCode"] = state.exit.code ? nlohmann::ordered_json(*state.exit.code) : nlohmann::ordered_json(nullptr);
  }
  if (state.step) json["step"] = *state.step;
}

std::shared_ptr<RunRegistry> RunRegistry::load() {
  auto home = paths::morvaquentis_home();
  if (!home) return std::make_shared<RunRegistry>();
  return load_in(*home / "runs.json");
}

// Fills the table and counter without locks, since no other thread can hold the registry before it
// is returned.
std::shared_ptr<RunRegistry> RunRegistry::load_in(const std::filesystem::path& file, Limits limits) {
  auto registry = std::make_shared<RunRegistry>(file, limits);
  const persisted::Persisted document = persisted::load_raw_in(file);
  for (const auto& run : document.runs) {
    Entry entry{.session = nullptr,
                .thread_id = run.thread_id,
                .kind = run.kind,
                .root = run.root,
                .started_at = run.started_at,
                .identifier = run.identifier,
                // Its process belonged to an earlier execution.
                .exit = run.exit.ended ? run.exit : Exit::with(std::nullopt),
                .step = run.step};
    registry->m_table.insert_or_assign(run.ordinal, std::move(entry));
  }
  // Taken from the whole document rather than from the highest key in the table, since the file
  // can remember ordinals beyond its listed runs.
  registry->m_counter = persisted::highest_taken(document);
  return registry;
}

// Holds the table lock from the check for a live run to the insertion, so two callers cannot both
// pass the check for the same thread and kind.
std::expected<std::uint64_t, CoreError> RunRegistry::reserve(const std::string& thread_id, commands::RunKind kind,
                                                             const std::filesystem::path& root,
                                                             const std::string& started_at,
                                                             std::optional<std::string> identifier) {
  MQ_ASSIGN_OR_RETURN(auto table, m_table_lock.lock());
  if (kind != commands::RunKind::vzk) {
    for (const auto& [ordinal, entry] : m_table) {
      if (entry.thread_id == thread_id && entry.kind == kind && entry.live()) {
        return std::unexpected(CoreError::run_already_live(std::string(commands::to_string(kind))));
      }
    }
  }
  MQ_ASSIGN_OR_RETURN(auto counter, m_counter_lock.lock());
  // The counter stops at the last ordinal rather than wrap to runs that are already noted.
  if (m_counter >= max_ordinal) return std::unexpected(persisted::no_ordinal_left());
  std::uint64_t ordinal = m_counter + 1;
  // Until attach the entry is live but not killable: it already refuses a second build of the
  // thread, say, while interrupt and kill pass over it.
  Entry entry{.session = nullptr,
              .thread_id = thread_id,
              .kind = kind,
              .root = root,
              .started_at = started_at,
              .identifier = std::move(identifier),
              .exit = Exit::running()};
  // The file is written before the counter and table change, so a failed write leaves both as they
  // were. With the counter at 7 the proposal is 8; if the file answers 12 instead, the run becomes
  // 12 and the next proposal is 13.
  if (entry.kind == commands::RunKind::vzk && m_file) {
    // The file may have counted further than this registry (another writer): its runs stay theirs.
    MQ_ASSIGN_OR_RETURN(ordinal, persisted::note_new_in(*m_file, state_of(ordinal, entry)));
  }
  m_counter = ordinal;
  m_table.insert_or_assign(ordinal, std::move(entry));
  return ordinal;
}

std::expected<void, CoreError> RunRegistry::attach(std::uint64_t ordinal,
                                                   std::unique_ptr<pty::session::PtySession> session) {
  auto table = m_table_lock.lock();
  if (!table) return std::unexpected(std::move(table).error());
  auto found = m_table.find(ordinal);
  // The entry can be gone because release or a shutdown ran between reserve and attach.
  if (found == m_table.end()) {
    session.reset();
    return std::unexpected(CoreError::run_already_live("vzk"));
  }
  found->second.session = std::move(session);
  return {};
}

void RunRegistry::finished(std::uint64_t ordinal, std::optional<std::int32_t> code,
                           std::optional<std::uint64_t> step) {
  auto table = m_table_lock.lock();
  if (!table) return;
  auto found = m_table.find(ordinal);
  // An exit that arrives after the entry was removed is ignored, so it cannot bring the run back.
  // A chain-runner run ended by a shutdown therefore stays in the file without an exit, and
  // load_in later enters it as ended without a code.
  if (found == m_table.end()) return;
  found->second.exit = Exit::with(code);
  found->second.step = step;
  found->second.session.reset();
  // Comes after the exit and step are set, so the file receives both, and still under the table
  // lock, as writes of the file require.
  note(ordinal, found->second);
}

void RunRegistry::release(std::uint64_t ordinal) {
  auto table = m_table_lock.lock();
  if (!table) return;
  auto found = m_table.find(ordinal);
  if (found == m_table.end()) return;
  // Read before the erase, which invalidates the iterator.
  const bool noted = found->second.kind == commands::RunKind::vzk;
  m_table.erase(found);
  if (noted && m_file) persisted::forget_in(*m_file, ordinal);
}

std::expected<void, CoreError> RunRegistry::interrupt(const std::string& thread_id, commands::RunKind kind) {
  MQ_ASSIGN_OR_RETURN(auto table, m_table_lock.lock());
  for (auto& [ordinal, entry] : m_table) {
    // Ended runs and runs still waiting for their session are skipped; when nothing matches, the
    // call succeeds.
    if (entry.thread_id != thread_id || entry.kind != kind || !entry.killable()) continue;
    // The carriage return is what a terminal sends for the Enter key. A failed write returns at
    // once, so later matching runs get no stop.
    auto written = entry.session->write("stop\r");
    if (!written) return std::unexpected(std::move(written).error());
  }
  return {};
}

void RunRegistry::hang_up(pty::session::PtySession& session) const {
  session.kill();
  // The child leads its own process group; what it started (the commands of `sh -c …`) is in that
  // group too and gets the hang-up with it. Whatever ignores it is killed after the grace.
  const pid_t group = session.pid();
  // Detached so that kill, which holds the table lock, does not wait out the grace. The thread
  // captures just the group number and the duration, because the session and even the registry may
  // be gone before it finishes. It looks every 20 ms, about 100 times in a grace of 2000 ms, and
  // leaves as soon as the group is gone.
  std::thread([group, grace = m_limits.kill_grace] {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!group_alive(group)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (group_alive(group)) ::kill(-group, SIGKILL);
  }).detach();
}

// Leaves the entries as they are: a run stays live, and still blocks a new one of its kind unless
// it is a chain-runner run, until finished records its exit.
std::expected<void, CoreError> RunRegistry::kill(const std::string& thread_id, commands::RunKind kind) {
  MQ_ASSIGN_OR_RETURN(auto table, m_table_lock.lock());
  for (auto& [ordinal, entry] : m_table) {
    if (entry.thread_id == thread_id && entry.kind == kind && entry.killable()) hang_up(*entry.session);
  }
  return {};
}

std::expected<std::vector<RunState>, CoreError> RunRegistry::list(const std::optional<std::string>& thread_id) {
  MQ_ASSIGN_OR_RETURN(auto table, m_table_lock.lock());
  std::vector<RunState> states;
  for (const auto& [ordinal, entry] : m_table) {
    if (thread_id && entry.thread_id != *thread_id) continue;
    states.push_back(state_of(ordinal, entry));
  }
  return states;  // the table is ordered by ordinal
}

// Returns a copy of the path, usable after the lock is released. An unknown ordinal and a poisoned
// lock both give nothing.
std::optional<std::filesystem::path> RunRegistry::root_of(std::uint64_t ordinal) {
  auto table = m_table_lock.lock();
  if (!table) return std::nullopt;
  auto found = m_table.find(ordinal);
  if (found == m_table.end()) return std::nullopt;
  return found->second.root;
}

void RunRegistry::shutdown_thread(const std::string& thread_id) {
  auto table = m_table_lock.lock();
  if (!table) return;
  for (auto it = m_table.begin(); it != m_table.end();) {
    if (it->second.thread_id != thread_id) {
      ++it;
      continue;
    }
    // Moves the session out of the entry, so it is destroyed at the end of this block, before the
    // entry is erased.
    if (auto session = std::move(it->second.session)) {
      // The waits add up under the table lock: three sessions that do not end hold it for about 6
      // s at the default limit. A finished call from another thread blocks meanwhile and then
      // finds no entry.
      session->kill();
      (void)session->wait_ended(m_limits.shutdown_wait);
    }
    // erase returns the next position, which is why the loop header does not advance the iterator
    // itself.
    it = m_table.erase(it);
  }
}

void RunRegistry::shutdown_all() {
  auto table = m_table_lock.lock();
  if (!table) return;
  // Signals all sessions before clear drops the first one, so no child's hang-up waits for another
  // session's teardown.
  for (auto& [ordinal, entry] : m_table) {
    if (entry.session) entry.session->kill();
  }
  m_table.clear();
}

// Expects the caller to hold the table lock. Builds, runs and tests are not written to the file,
// and neither is anything in a registry without one.
void RunRegistry::note(std::uint64_t ordinal, const Entry& entry) {
  if (entry.kind != commands::RunKind::vzk || !m_file) return;
  persisted::note_in(*m_file, state_of(ordinal, entry));
}

// A launch that was moved from has a null pointer and frees nothing, so the pair is freed once, by
// the last holder.
TaskLaunch::~TaskLaunch() {
  if (m_launches) m_launches->free(m_task, m_identifier);
}

std::expected<TaskLaunch, CoreError> TaskLaunches::reserve(std::uint64_t task, std::optional<std::string> identifier) {
  MQ_ASSIGN_OR_RETURN(auto guard, m_lock.lock());
  // The pair without an identifier stands for the whole task. While (7, "a") is held, (7, "b") is
  // granted but 7 without identifier is refused; while 7 without identifier is held, both are
  // refused.
  const auto whole = std::make_pair(task, std::optional<std::string>());
  if (!identifier) {
    const bool any = std::any_of(m_set.begin(), m_set.end(), [&](const auto& pair) { return pair.first == task; });
    if (any) return std::unexpected(CoreError::task_already_launching(task));
  } else {
    if (m_set.contains(whole)) return std::unexpected(CoreError::task_already_launching(task));
    if (m_set.contains(std::make_pair(task, identifier))) {
      return std::unexpected(CoreError::identifier_already_launching(*identifier));
    }
  }
  m_set.insert(std::make_pair(task, identifier));
  // The launch shares ownership, so this object outlives the launches it gave out. The temporary
  // has handed its pointer to the result before it is destroyed, so its destructor does not call
  // free while m_lock is still held here.
  return TaskLaunch(shared_from_this(), task, std::move(identifier));
}

// Takes the lock itself, so it must not be called with m_lock held. Erasing a pair that is not in
// the set does nothing.
void TaskLaunches::free(std::uint64_t task, const std::optional<std::string>& identifier) {
  auto guard = m_lock.lock();
  if (!guard) return;
  m_set.erase(std::make_pair(task, identifier));
}

}  // namespace mq::runs::registry
