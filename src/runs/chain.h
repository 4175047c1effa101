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

#include <nlohmann/json.hpp>

#include "developments/model.h"
#include "git/worktree.h"
#include "threads/model.h"
#include "util/copy_tree.h"
#include "util/core_error.h"
#include "util/fs_error.h"

namespace mq::runs::chain {

// A chain working for a development: the development root its branch starts from and merges into.
struct Mode {
  std::filesystem::path worktree;
  std::string branch;
  friend bool operator==(const Mode&, const Mode&) = default;
};

// How a start treats what an earlier chain left. Travels as "fresh", "resume", "restart", "newRun".
enum class Resumption { fresh, resume, restart, new_run };

// The decided outcome of the run a worktree already holds.
struct PreviousRun {
  std::string outcome;
  std::optional<std::uint64_t> iterations;
  // The runner's verdict alone says nothing of what came after it: an approved run whose
  // publication (3) or proposal or merge (4) then failed never reached home.
  std::optional<std::uint64_t> finish_failed_at;
  friend bool operator==(const PreviousRun&, const PreviousRun&) = default;
};

// How far the governance checkout is behind its upstream (at least one commit).
struct GovernanceBehind {
  std::string upstream;
  std::uint64_t commits = 0;
  friend bool operator==(const GovernanceBehind&, const GovernanceBehind&) = default;
};

// One role instruction document handed to the runner.
struct Instruction {
  std::filesystem::path file;
  std::string role;
  friend bool operator==(const Instruction&, const Instruction&) = default;
};

// Why a chain travels without role instruction documents. Travels as "noDocuments",
// "entryUnavailable", or null for none.
enum class Degradation { no_documents, entry_unavailable };

struct Instructions {
  std::vector<Instruction> list;  // at most one per role: developer, then reviewer
  std::optional<Degradation> degradation;
};

// The judgement of a worktree at chain start.
struct Judgement {
  std::optional<PreviousRun> previous;
  Resumption resumption = Resumption::fresh;
  std::optional<std::string> recorded_profile;
  friend bool operator==(const Judgement&, const Judgement&) = default;
};

// Compact JSON forms, for the chain preview.
void to_json(nlohmann::ordered_json& json, Resumption resumption);
void to_json(nlohmann::ordered_json& json, const PreviousRun& previous);
void to_json(nlohmann::ordered_json& json, const GovernanceBehind& behind);
void to_json(nlohmann::ordered_json& json, const Instruction& instruction);
void to_json(nlohmann::ordered_json& json, const std::optional<Degradation>& degradation);

// The worktree and branch of one chain; immutable once built, shared by the chain's start, sink
// and finish.
struct Chain {
  std::filesystem::path repo;
  std::filesystem::path worktree;
  std::string branch;
  std::filesystem::path governance;
  std::optional<Mode> mode;

  // Adds the worktree on a new branch (from the mode's branch, tracking nothing, else from HEAD);
  // without a mode the branch is published at once, and taken away again when that fails.
  // chainWorktreeUnavailable, vzkBranchUnpublished.
  [[nodiscard]] static std::expected<Chain, CoreError> start(const std::filesystem::path& repository,
                                                             const std::filesystem::path& worktree,
                                                             const std::string& branch,
                                                             const std::filesystem::path& governance,
                                                             std::optional<Mode> mode);
  // An existing worktree; without a mode its branch is published first when it is not yet.
  [[nodiscard]] static std::expected<Chain, CoreError> adopt(const std::filesystem::path& repository,
                                                             const std::filesystem::path& worktree,
                                                             const std::string& branch,
                                                             const std::filesystem::path& governance,
                                                             std::optional<Mode> mode);
  // Preserves the run's record in the application home, then keeps the worktree while it holds a
  // record, else removes it (with its branch when that is merged or gone). Never fails.
  [[nodiscard]] static std::vector<git::worktree::Leftover> retire(const Chain& chain);
};

// The development root of the chain's repository when the thread works for a development.
[[nodiscard]] std::optional<Mode> mode_for(const threads::model::Thread& thread,
                                           const std::vector<developments::model::Development>& developments,
                                           const std::filesystem::path& repository);

// What an earlier chain left at that worktree and branch, and what it means for this start.
[[nodiscard]] std::expected<Resumption, CoreError> resumption(const std::filesystem::path& repository,
                                                              const std::filesystem::path& worktree,
                                                              const std::string& branch, const std::optional<Mode>& mode);

// A "resume" whose record the runner reports as decided becomes "newRun".
[[nodiscard]] Judgement judged(Resumption resumption, const std::filesystem::path& worktree,
                               const std::filesystem::path& runner);

// Copies a folder's content without following a link (see util/copy_tree.h).
using util::fs::copy_tree;

[[nodiscard]] std::optional<GovernanceBehind> governance_behind(const std::filesystem::path& governance);

// The files of the governance checkout that travel as context: what the branch changed, what is
// uncommitted, what is untracked; each file at most 64 KiB and all of them at most 256 KiB.
[[nodiscard]] std::vector<std::filesystem::path> context(const std::filesystem::path& root);
[[nodiscard]] std::vector<std::filesystem::path> names(const std::filesystem::path& root,
                                                       const std::vector<std::string>& arguments);
// Adds `path` to `list` when it is a new regular file that fits; `total` is the bytes admitted.
void admit(const std::filesystem::path& path, std::vector<std::filesystem::path>& list, std::uint64_t& total);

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

namespace mq::runs {

// Publishes the branch unless its push target already holds it. vzkBranchUnpublished {branch, reason}.
[[nodiscard]] std::expected<void, CoreError> publish_if_unpublished(const std::filesystem::path& worktree,
                                                                    const std::string& branch);
// The worktree's own branch, published: vzkBranchDetached, vzkBranchIntegration, git errors.
[[nodiscard]] std::expected<void, CoreError> ensure_branch_published(const std::filesystem::path& worktree);

}  // namespace mq::runs
