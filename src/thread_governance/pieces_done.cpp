// The pieces-done facts of the threads a governance root governs.
#include "thread_governance/pieces_done.h"

#include "paths/paths.h"
#include "pty/governance_root.h"

namespace mq::governance {

void refresh_pieces_done(Cache& cache, const std::filesystem::path& root, const ThreadFacts& facts) {
  auto developments = paths::developments_dir();
  if (!developments) return;
  auto threads = facts.list_threads();
  if (!threads) return;
  for (const auto& thread : *threads) {
    if (!thread.development_id) continue;
    auto governance_root = pty::session::governance_root_of(*developments, *thread.development_id);
    if (!governance_root || !same_root(governance_root->path, root)) continue;
    std::optional<bool> done;
    if (auto pieces = pty::session::recorded_pieces(*governance_root)) {
      // Normally a cache hit: the caller has just read this root's model.
      auto model = cache.model(root);
      if (model && *model) done = model::all_pieces_done(**model, *pieces);
    }
    facts.set_pieces_done(thread.id, done);
    facts.recompute(thread.id);
  }
}

}  // namespace mq::governance
