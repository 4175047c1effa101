// Finding a thread's governance root and asking for the pending tasks of its pieces.
#include "thread_governance/thread_root.h"

#include "git/probes.h"
#include "paths/paths.h"
#include "threads/catalog.h"
#include "util/result.h"

#include <algorithm>

namespace mq::governance {

std::expected<pty::session::GovernanceRoot, CoreError> governance_root_for(const std::filesystem::path& threads,
                                                                           const std::filesystem::path& developments,
                                                                           std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto loaded, threads::catalog::load_all(threads));
  // The id is compared with those inside the loaded records and is not used here to build a file
  // name, so only an exact match finds a thread.
  const auto thread = std::ranges::find_if(loaded.records, [&](const auto& t) { return t.id == thread_id; });
  if (thread == loaded.records.end()) return std::unexpected(CoreError::thread_not_found(std::string(thread_id)));
  if (!thread->development_id) return std::unexpected(CoreError::root_missing_no_governance());
  auto root = pty::session::governance_root_of(developments, *thread->development_id);
  // The lookup result is tested before its path is used. The repository check catches a record
  // that still names a worktree whose folder has since been removed.
  if (!root || !git::worktree::is_repo(root->path)) return std::unexpected(CoreError::root_missing_no_governance());
  return std::move(*root);
}

std::expected<pty::session::GovernanceRoot, CoreError> governance_root_of_thread(std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto threads, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(const auto developments, paths::developments_dir());
  return governance_root_for(threads, developments, thread_id);
}

// Separates two failures that pieces_of reports through one error value. When its inner `error` is
// filled, something could not be read and that error is passed on unchanged. When it is empty,
// nothing went wrong but no piece is named, which becomes the missing-artifact error.
std::expected<std::vector<std::string>, CoreError> pieces_for(const pty::session::GovernanceRoot& root) {
  auto pieces = pty::session::pieces_of(root);
  if (pieces) return std::move(*pieces);
  if (pieces.error().error) return std::unexpected(std::move(*pieces.error().error));
  return std::unexpected(CoreError::governance_artifact_missing());
}

std::expected<std::vector<engine::PendingDevelopment>, CoreError> pending_of(
    const std::filesystem::path& threads, const std::filesystem::path& developments, std::string_view thread_id,
    engine::PendingKind kind) {
  // Both lookups must succeed before the engine is asked for pending tasks, so a thread without a
  // root or without pieces fails here with its own error.
  MQ_ASSIGN_OR_RETURN(const auto root, governance_root_for(threads, developments, thread_id));
  MQ_ASSIGN_OR_RETURN(const auto pieces, pieces_for(root));
  // The result type is spelled out because it cannot be deduced from a lambda through the
  // std::function parameter. Capturing by reference is enough, as read_each calls the reader only
  // before it returns. With pieces A, B and C and a failure at B, the caller gets B's error alone
  // and C is not asked for.
  return read_each<engine::PendingDevelopment>(
      pieces, [&](const std::string& piece) { return engine::pending_tasks(root.path, piece, kind); });
}

std::expected<std::vector<engine::PendingTasks>, CoreError> pending_all_of(const std::filesystem::path& threads,
                                                                           const std::filesystem::path& developments,
                                                                           std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto root, governance_root_for(threads, developments, thread_id));
  MQ_ASSIGN_OR_RETURN(const auto pieces, pieces_for(root));
  // Takes the same path as pending_of, but one engine call per piece covers both kinds, so there
  // is no kind to pass.
  return read_each<engine::PendingTasks>(
      pieces, [&](const std::string& piece) { return engine::pending_tasks_all(root.path, piece); });
}

}  // namespace mq::governance
