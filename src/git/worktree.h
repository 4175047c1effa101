// Adding and taking back linked worktrees, the removal rule that protects the user's folders,
// and the questions deletion guards ask about a tree (owner, registration, changes, merge state).
//
// Nothing here takes a write turn; callers serialize (the delete worker, or a held turn). Calls
// block their thread while git runs; removal never fails as a whole but lists what it left.
#pragma once

#include "git/errors.h"
#include "git/path_key.h"
#include "git/probes.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mq::git::worktree {

// A branch the caller has established as its own; only such a branch is ever deleted.
class OwnedBranch {
 public:
  [[nodiscard]] static OwnedBranch just_created(std::string name) { return OwnedBranch(std::move(name)); }
  [[nodiscard]] static OwnedBranch verified_for_delete(std::string name) {
    return OwnedBranch(std::move(name));
  }
  [[nodiscard]] const std::string& name() const { return m_name; }

 private:
  explicit OwnedBranch(std::string name) : m_name(std::move(name)) {}
  std::string m_name;
};

// One thing a removal left behind, with the text shown in `leftBehind`.
struct Leftover {
  enum class Kind { on_disk, in_git };
  Kind kind = Kind::on_disk;
  std::string text;

  [[nodiscard]] std::string into_text() const { return text; }
  friend bool operator==(const Leftover&, const Leftover&) = default;
};

// Whether a tree may be removed (with the owning repository when git named one), or why not.
struct Certificate {
  bool certified = false;
  std::optional<std::filesystem::path> owner;
  std::string refusal;
};

struct Provenance {
  enum class Kind { owned, not_listed, unknown };
  Kind kind = Kind::unknown;
  std::filesystem::path owner;  // when owned: the main worktree git lists first
};

struct Merged {
  std::string into;
};
struct Unmerged {
  std::vector<std::string> into;
  std::uint64_t ahead = 0;
};
struct Gone {};
struct Unknown {
  std::string reason;
};
using MergeState = std::variant<Merged, Unmerged, Gone, Unknown>;

inline constexpr std::string_view worktree_slot = ".worktrees";

// When `folder` is the top of a git checkout (a project's governance checkout, which holds the
// worktree slots), makes that checkout ignore the application's own folders with
// `write::exclude_ours`; any other folder is left alone. A failure only warns. Any thread.
void exclude_ours_at_top(const std::filesystem::path& folder);

// git worktree add <tree> -b <branch> [--no-track <start>], then marks the application's folders
// as ignored there (a failure of that only warns).
[[nodiscard]] std::expected<void, CoreError> add_from(const std::filesystem::path& repository,
                                                      const std::filesystem::path& tree,
                                                      const std::string& branch,
                                                      const std::optional<std::string>& start);

// Removes the tree (under rule D-2), prunes, and deletes the owned branch. Never fails.
[[nodiscard]] std::vector<Leftover> undo_add(const std::filesystem::path& repository,
                                             const std::filesystem::path& tree,
                                             const OwnedBranch& branch);

// Removes the tree (under rule D-2) and prunes; never touches a branch.
[[nodiscard]] std::vector<Leftover> retire_tree(const std::filesystem::path& repository,
                                                const std::filesystem::path& tree);

// Rule D-2: git lists the tree as a linked worktree, or its resolved path is a worktree slot of
// the repository (".worktrees/<repository folder>/<name>").
[[nodiscard]] Certificate certified_worktree(const std::filesystem::path& repository,
                                             const std::filesystem::path& tree);

// Removes the tree's folder when rule D-2 certifies it; absent when nothing is left, else the
// refusal or the failure text.
[[nodiscard]] std::optional<std::string> remove_tree(const std::filesystem::path& repository,
                                                     const std::filesystem::path& tree);

[[nodiscard]] std::vector<Leftover> tree_retired(const std::filesystem::path& repository,
                                                 const std::filesystem::path& tree,
                                                 const std::filesystem::path& owner);

[[nodiscard]] Provenance provenance(const std::filesystem::path& tree);
[[nodiscard]] Probe is_registered(const std::filesystem::path& repository,
                                  const std::filesystem::path& tree);

[[nodiscard]] MergeState merge_state(const std::filesystem::path& repository,
                                     const std::string& branch,
                                     const std::vector<std::string>& preferred_bases);

// Changed paths of a tree joined to the folder (a rename gives both paths).
[[nodiscard]] std::expected<std::vector<std::filesystem::path>, CoreError> dirty_paths(
    const std::filesystem::path& folder);

// Changed paths relative to the folder, untracked files listed one by one.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> changed_entries(
    const std::filesystem::path& folder);

// The slot part of rule D-2 on a path as given (no file system access).
[[nodiscard]] bool in_worktree_slot(const std::filesystem::path& repository,
                                    const std::filesystem::path& tree);

}  // namespace mq::git::worktree
