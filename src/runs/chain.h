// Chains: a chain-runner run bound to one piece of work, in its own worktree on its own branch
// inside the governed repository, next to the thread's other worktrees. Where that worktree lives,
// what an earlier chain left behind and means for the next start, creating or adopting the
// worktree, retiring it, publishing its branch, the context files that travel to the runner, and
// the role lookups of task chains.
//
// Everything blocks its caller while git runs; nothing here holds a lock of its own or emits.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/core_error.h"

namespace mq::runs::chain {

// `<workspace>/.worktrees/<repository folder>/<leaf>`, the workspace being the thread root's third
// parent; every "/" of the leaf becomes "-". gitError when the root is not three folders deep or
// the repository has no folder name.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> worktree_for(const std::filesystem::path& thread_root,
                                                                           const std::filesystem::path& repository,
                                                                           const std::string& leaf);

// The branch of a chain: the task identifier, else the thread id, unchanged.
[[nodiscard]] std::string branch_for(const std::string& text);
[[nodiscard]] std::string branch_for_identifier(const std::string& identifier);

}  // namespace mq::runs::chain
