// The thread registry's reading, reloading, record changes, checks and deletion reservations.
#include "threads/registry.h"

#include <algorithm>
#include <map>
#include <set>

#include "git/probes.h"
#include "threads/catalog.h"
#include "threads/record_file.h"
#include "util/text.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace mq::threads::registry {
namespace {

// Keeps the in-memory thread list in step with the record files on disk. A reload replaces the
// whole list and reports which ids differ; later changes to one record rewrite its file and mirror
// the change in the list, and a role thread is written before it is listed. Where two locks are
// held together, the list lock is taken first, then the problems, deletions or record-file lock.
// Deletions are reserved in a set of their own, apart from the records. The git checks work on a
// copied record, so the list stays free while git runs.
constexpr std::size_t max_name_chars = 200;

// Gives the first match, or end when the id is not listed. The iterator is good only while the
// caller holds the list lock and does not grow or shrink the vector.
std::vector<model::Thread>::iterator find_id(std::vector<model::Thread>& threads, std::string_view id) {
  return std::ranges::find_if(threads, [&](const model::Thread& thread) { return thread.id == id; });
}

}  // namespace

// The copy is made while the guard is still alive, so a caller can walk it while a reload replaces
// the list.
std::expected<std::vector<model::Thread>, CoreError> ThreadRegistry::list() const {
  auto guard = m_list_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  return m_threads;
}

// The record returned is a snapshot: once the guard is gone the listed one may change or be
// dropped, which is why the methods that write read the file again under the record-file lock.
std::expected<model::Thread, CoreError> ThreadRegistry::get(std::string_view id) const {
  auto guard = m_list_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  for (const auto& thread : m_threads) {
    if (thread.id == id) return thread;
  }
  return std::unexpected(CoreError::thread_not_found(std::string(id)));
}

bool ThreadRegistry::names_no_thread(std::string_view id) const {
  auto guard = m_list_mutex.lock();
  if (!guard) return false;
  return std::ranges::none_of(m_threads, [id](const model::Thread& thread) { return thread.id == id; });
}

std::expected<std::vector<mq::catalog::Broken>, CoreError> ThreadRegistry::problems() const {
  auto guard = m_problems_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  return m_problems;
}

std::expected<Reloaded, CoreError> ThreadRegistry::reload(const Path& dir) {
  // The folder is read before any lock is taken, so slow disk work does not block readers, and a
  // failed load leaves the list and the problems as they were.
  auto loaded = catalog::load_all(dir);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  Reloaded reloaded{
      .threads = std::move(loaded->records), .changed = {}, .problems = std::move(loaded->broken)};

  auto list_guard = m_list_mutex.lock();
  if (!list_guard) return std::unexpected(std::move(list_guard.error()));
  // The comparison needs the old list, so it must come before the assignment below. The list lock
  // spans both, so no other change can slip in between.
  reloaded.changed = changed_ids(m_threads, reloaded.threads);
  m_threads = reloaded.threads;
  auto problems_guard = m_problems_mutex.lock();
  if (!problems_guard) return std::unexpected(std::move(problems_guard.error()));
  m_problems = reloaded.problems;
  return reloaded;
}

std::expected<model::Thread, CoreError> ThreadRegistry::rename(const Path& dir, std::string_view id,
                                                               std::string_view name) {
  const std::string trimmed(util::text::trim(name));
  if (trimmed.empty()) {
    return std::unexpected(CoreError::invalid_thread_name(
        "", "un hilo sin nombre no se puede distinguir de otro en la lista"));
  }
  // The limit counts characters, not bytes, and applies after trimming: 200 accented letters pass
  // although they take more than 200 bytes.
  if (util::utf8::count_chars(trimmed) > max_name_chars) {
    return std::unexpected(CoreError::invalid_thread_name(
        trimmed, "el nombre de un hilo no puede pasar de 200 caracteres"));
  }
  MQ_ASSIGN_OR_RETURN(model::Thread listed, get(id));
  // Compared with the listed copy, not the file, so an unchanged name costs no disk access.
  if (listed.name == trimmed) return listed;
  model::Thread changed;
  {
    // The block ends the hold on the record files before the list lock is taken below. Taking the
    // list lock inside it would reverse the order used by record_session_id, and the two could
    // deadlock.
    auto files = hold_record_files();
    MQ_ASSIGN_OR_RETURN(const std::optional<model::Thread> current, files.reread(dir, id));
    // Starting from the file's content keeps fields written there since the last reload; the
    // snapshot only fills in when no record could be read.
    changed = current.value_or(listed);
    changed.name = trimmed;
    MQ_TRY(mq::catalog::write(dir, id, changed));
  }
  auto guard = m_list_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  // The thread may have been dropped since the snapshot was taken; then there is nothing to update
  // and the rename still succeeds. Only the name is copied over, leaving the other listed fields
  // alone.
  if (auto it = find_id(m_threads, id); it != m_threads.end()) it->name = trimmed;
  return changed;
}

std::expected<void, CoreError> ThreadRegistry::record_session_id(const Path& dir, std::string_view id,
                                                                 std::string_view session_id) {
  // This lock is held to the end, file write included, so the listed copy found here stays valid
  // throughout.
  auto guard = m_list_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto it = find_id(m_threads, id);
  if (it == m_threads.end()) return std::unexpected(CoreError::thread_not_found(std::string(id)));
  if (it->session_id == session_id) return {};
  // Only the session id changes on disk: the work state written since the last reload (its
  // `startedAt` and `state`) must survive a session restart.
  auto files = hold_record_files();
  MQ_ASSIGN_OR_RETURN(const std::optional<model::Thread> current, files.reread(dir, id));
  // Set only after the reread has succeeded, so a thread whose record a deletion took keeps its
  // old listed value.
  it->session_id = std::string(session_id);
  model::Thread changed = current.value_or(*it);
  changed.session_id = std::string(session_id);
  return mq::catalog::write(dir, id, changed);
}

// Both a readable and an unreadable record refuse the id, since writing over either would lose a
// file that belongs to something else.
std::expected<std::string, CoreError> fresh_id(const Path& dir) {
  std::string id = util::uuid::new_v4();
  const auto found = mq::catalog::inspect<model::Thread>(dir, id);
  using State = mq::catalog::Inspection::State;
  if (found.state == State::readable) return std::unexpected(CoreError::thread_exists(id));
  if (found.state == State::unreadable) {
    return std::unexpected(CoreError::thread_id_held_by_unreadable_record(
        {.id = id, .path = found.path, .reason = found.message}));
  }
  return id;
}

std::expected<model::Thread, CoreError> ThreadRegistry::create_role_thread(
    const Path& dir, const RoleThreadRequest& request) {
  MQ_ASSIGN_OR_RETURN(std::string id, fresh_id(dir));
  model::Thread thread{.id = std::move(id),
                       .name = request.name,
                       .description = request.description,
                       .roots = {},
                       .agent_profile_id = request.agent_profile_id,
                       .development_id = request.development_id,
                       .spec_level = request.spec_level,
                       .created_at = model::now_iso8601()};
  // Written first, so a failed write leaves nothing listed that has no file behind it.
  MQ_TRY(mq::catalog::write(dir, thread.id, thread));
  MQ_TRY(append(thread));
  return thread;
}

std::expected<void, CoreError> ThreadRegistry::forget_record(const Path& dir, std::string_view id) {
  // The hold is a temporary that ends with this statement, so drop takes the list lock without it
  // and the lock order is kept. A failed removal returns here, and the thread stays listed.
  MQ_TRY(hold_record_files().remove_for_good(dir, id));
  (void)drop(id);  // a poisoned list keeps the record until the next reload
  return {};
}

std::expected<std::vector<RootDirtiness>, CoreError> ThreadRegistry::dirty_check(std::string_view id) const {
  MQ_ASSIGN_OR_RETURN(const model::Thread thread, get(id));
  std::vector<RootDirtiness> answers;
  for (const auto& root : thread.roots) {
    std::error_code error;
    // A missing path gives false with no error. When the look itself fails, the folder is not
    // taken for missing and goes on to the git status below.
    const bool gone = !std::filesystem::exists(root.worktree, error) && !error;
    bool dirty = false;
    if (!gone && !git::worktree::is_empty_dir(root.worktree)) {
      // A tree whose status cannot be read may hold anything: it counts as dirty.
      dirty = git::worktree::is_dirty(root.worktree).value_or(true);
    }
    answers.push_back({root.worktree, dirty});
  }
  return answers;
}

std::expected<std::vector<RootMergeState>, CoreError> ThreadRegistry::merge_check(std::string_view id) const {
  MQ_ASSIGN_OR_RETURN(const model::Thread thread, get(id));
  const std::string branch = model::branch_of(thread);
  std::vector<RootMergeState> answers;
  for (const auto& root : thread.roots) {
    answers.push_back({root.repo, git::worktree::merge_state(root.repo, branch, {})});
  }
  return answers;
}

std::expected<void, CoreError> ThreadRegistry::reserve_delete(std::string_view id) {
  // Held until the id is in the set, so the thread cannot be dropped between the lookup and the
  // reservation.
  auto list_guard = m_list_mutex.lock();
  if (!list_guard) return std::unexpected(std::move(list_guard.error()));
  if (find_id(m_threads, id) == m_threads.end()) {
    return std::unexpected(CoreError::thread_not_found(std::string(id)));
  }
  auto guard = m_deleting_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  // The insertion is also the test: it reports false when the id is already there, so of two
  // concurrent callers just one gets the reservation.
  if (!m_deleting.emplace(id).second) {
    return std::unexpected(CoreError::thread_already_deleting(std::string(id)));
  }
  return {};
}

void ThreadRegistry::release_delete(std::string_view id) {
  auto guard = m_deleting_mutex.lock();
  if (!guard) return;
  if (auto it = m_deleting.find(id); it != m_deleting.end()) m_deleting.erase(it);
}

bool ThreadRegistry::is_deleting(std::string_view id) const {
  auto guard = m_deleting_mutex.lock();
  return guard && m_deleting.contains(id);
}

std::size_t ThreadRegistry::pending_deletions() const {
  auto guard = m_deleting_mutex.lock();
  return guard ? m_deleting.size() : 0;
}

// A listed record is replaced where it stands and keeps its place in the list; a new one goes to
// the end.
std::expected<void, CoreError> ThreadRegistry::publish(const model::Thread& thread) {
  auto guard = m_list_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  if (auto it = find_id(m_threads, thread.id); it != m_threads.end()) {
    *it = thread;
  } else {
    m_threads.push_back(thread);
  }
  return {};
}

// Adds without looking for a duplicate, so the id must be new, as one from fresh_id is.
std::expected<void, CoreError> ThreadRegistry::append(const model::Thread& thread) {
  auto guard = m_list_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  m_threads.push_back(thread);
  return {};
}

// An id that is not listed is no error: nothing is erased and the call succeeds.
std::expected<void, CoreError> ThreadRegistry::drop(std::string_view id) {
  auto guard = m_list_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  std::erase_if(m_threads, [&](const model::Thread& thread) { return thread.id == id; });
  return {};
}

std::vector<std::string> changed_ids(const std::vector<model::Thread>& previous,
                                     const std::vector<model::Thread>& fresh) {
  // Ids may repeat within a list, so each key holds every old record with that id. The keys and
  // pointers refer into `previous`, which must stay unchanged during the call.
  std::map<std::string_view, std::vector<const model::Thread*>> previous_by_id;
  for (const auto& thread : previous) previous_by_id[thread.id].push_back(&thread);
  std::set<std::string_view> fresh_ids;
  std::set<std::string> changed;
  for (const auto& thread : fresh) {
    fresh_ids.insert(thread.id);
    const auto it = previous_by_id.find(thread.id);
    // One equal old record is enough. With two different old records under "a" and a fresh one
    // equal to the second, "a" is not reported.
    const bool kept =
        it != previous_by_id.end() &&
        std::ranges::any_of(it->second, [&](const model::Thread* old) { return *old == thread; });
    if (!kept) changed.insert(thread.id);
  }
  for (const auto& thread : previous) {
    if (!fresh_ids.contains(thread.id)) changed.insert(thread.id);
  }
  // The set has already sorted the ids and merged repeats, so copying it out gives the promised
  // order.
  return {changed.begin(), changed.end()};
}

}  // namespace mq::threads::registry
