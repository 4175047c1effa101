// The governance root of a development and a thread's pieces of work.
#include "pty/governance_root.h"

#include "developments/catalog.h"
#include "governance/engine/tasks.h"

namespace mq::pty::session {

// Turns a stored development record into a governance root, and that root into the names of the
// pieces of work on it. The first function copies the path, branch and recorded names out of the
// record, so the later steps need no second read of it. The second looks only at those copies, and
// the third falls back to the engine when they name nothing.
std::optional<GovernanceRoot> governance_root_of(const std::filesystem::path& developments,
                                                 std::string_view development) {
  auto record = developments::catalog::read(developments, development);
  if (!record || !record->roots) return std::nullopt;
  for (const auto& root : *record->roots) {
    if (root.role != threads::model::Role::governance) continue;
    return GovernanceRoot{.path = root.worktree,
                          .branch = root.branch,
                          .pieces = record->pieces,
                          .artifact = record->artifact};
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> recorded_pieces(const GovernanceRoot& root) {
  // An empty list counts as no record: pieces {} with artifact "a" gives {"a"}, not an empty
  // answer.
  if (root.pieces && !root.pieces->empty()) return *root.pieces;
  if (root.artifact) return std::vector<std::string>{*root.artifact};
  return std::nullopt;
}

std::expected<std::vector<std::string>, PieceMiss> pieces_of(const GovernanceRoot& root) {
  if (auto recorded = recorded_pieces(root)) return std::move(*recorded);
  auto features = governance::engine::artifact_of_branch(root.path, root.branch);
  if (!features) return std::unexpected(PieceMiss{.branch = root.branch, .error = std::move(features.error())});
  // Success with no features is still a miss. The null error tells the caller that the engine ran
  // and named nothing, while the return above carries its failure.
  if (features->empty()) return std::unexpected(PieceMiss{.branch = root.branch, .error = std::nullopt});
  return std::move(*features);
}

}  // namespace mq::pty::session
