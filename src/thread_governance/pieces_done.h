// After a governance model is read: whether the pieces of each thread governed by that root are
// all done, handed to the threads' work facts.
#pragma once

#include "governance/cache.h"
#include "threads/model.h"
#include "util/core_error.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mq::governance {

// What the refresh needs of the threads subsystem.
struct ThreadFacts {
  std::function<std::expected<std::vector<threads::model::Thread>, CoreError>()> list_threads;
  // Sets the thread's pieces-done fact (yes, no, none for unknown) under the work facts' lock.
  std::function<void(const std::string& thread, std::optional<bool> done)> set_pieces_done;
  // Derives the thread's work state again; called after the lock is released.
  std::function<void(const std::string& thread)> recompute;
};

// For every thread, in list order, whose development's governance root is `root` (compared as
// cache keys): its recorded pieces (else its artifact) against the model (from `cache`), by the
// all-done rule; unknown without pieces, without a model or on an error. Never fails: a missing
// home or an unreadable thread list skips everything. Blocks while the engine runs.
void refresh_pieces_done(Cache& cache, const std::filesystem::path& root, const ThreadFacts& facts);

}  // namespace mq::governance
