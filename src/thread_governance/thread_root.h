// A thread's governance root and the pending tasks of its pieces of work, asked of the engine one
// piece at a time. Nothing is kept: every call reads the records again.
#pragma once

#include "governance/engine/pending.h"
#include "pty/governance_root.h"
#include "util/core_error.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance {

// The thread's governance root: threadNotFound without a readable thread record of exactly that
// id; the data-less rootMissing when the thread is in no development, the development record is
// missing or has no governance root, or that root is no git repository. Runs no engine.
[[nodiscard]] std::expected<pty::session::GovernanceRoot, CoreError> governance_root_for(
    const std::filesystem::path& threads, const std::filesystem::path& developments, std::string_view thread_id);

// The same with both folders taken from the engine home (noHomeDir without one).
[[nodiscard]] std::expected<pty::session::GovernanceRoot, CoreError> governance_root_of_thread(
    std::string_view thread_id);

// One result per piece, in order; the first error ends the walk and drops what was read.
template <class T>
[[nodiscard]] std::expected<std::vector<T>, CoreError> read_each(
    const std::vector<std::string>& pieces, const std::function<std::expected<T, CoreError>(const std::string&)>& reader) {
  std::vector<T> results;
  results.reserve(pieces.size());
  for (const auto& piece : pieces) {
    auto result = reader(piece);
    if (!result) return std::unexpected(std::move(result.error()));
    results.push_back(std::move(*result));
  }
  return results;
}

// The thread's pieces of work: governanceArtifactMissing when none is named, the engine's error
// when the tasks projection could not be read.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> pieces_for(const pty::session::GovernanceRoot& root);

// The pending tasks of one kind, one report per piece.
[[nodiscard]] std::expected<std::vector<engine::PendingDevelopment>, CoreError> pending_of(
    const std::filesystem::path& threads, const std::filesystem::path& developments, std::string_view thread_id,
    engine::PendingKind kind);
// All pending tasks of both kinds, one report per piece.
[[nodiscard]] std::expected<std::vector<engine::PendingTasks>, CoreError> pending_all_of(
    const std::filesystem::path& threads, const std::filesystem::path& developments, std::string_view thread_id);

}  // namespace mq::governance
