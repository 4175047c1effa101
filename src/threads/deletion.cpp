// A thread's deletion on the delete worker: checks, stopping what runs, taking the worktrees
// back and removing the record; and where a thread's console opens.
#include "threads/deletion.h"

#include <fmt/format.h>

#include "git/probes.h"
#include "git/text.h"
#include "tasks/writers.h"
#include "threads/record_file.h"
#include "util/path.h"

namespace mq::threads::registry {
namespace {

using git::worktree::Leftover;

// The paths are first compared as given, so two equal ones match even if the folder is gone and
// cannot be resolved. Resolving then catches different spellings, such as one through a link. If
// either side cannot be resolved, they count as different.
bool same_place(const Path& a, const Path& b) {
  if (util::path::same_path(a, b)) return true;
  auto real_a = util::path::resolve(a);
  auto real_b = util::path::resolve(b);
  return real_a && real_b && util::path::same_path(*real_a, *real_b);
}

// The roots' checks, as the deletion refuses on them. Nothing is touched.
std::expected<void, CoreError> refuse_unconfirmed(const ThreadRegistry& registry, const std::string& id,
                                                  DeleteConfirmations confirmations) {
  // A confirmation skips its check altogether. Uncommitted changes are looked at first, so a
  // thread that is both dirty and unmerged is refused as dirty and reaches the second refusal only
  // once that is confirmed.
  if (!confirmations.dirty) {
    MQ_ASSIGN_OR_RETURN(const auto roots, registry.dirty_check(id));
    std::vector<std::string> dirty;
    for (const auto& root : roots) {
      if (root.dirty) dirty.push_back(root.worktree);
    }
    if (!dirty.empty()) return std::unexpected(CoreError::thread_dirty(id, std::move(dirty)));
  }
  if (!confirmations.unmerged) {
    MQ_ASSIGN_OR_RETURN(const auto roots, registry.merge_check(id));
    std::vector<std::string> texts;
    for (const auto& root : roots) {
      if (const auto* unmerged = std::get_if<git::worktree::Unmerged>(&root.state)) {
        texts.push_back(fmt::format("{} ({} commits sin integrar)", root.repo, unmerged->ahead));
      } else if (const auto* unknown = std::get_if<git::worktree::Unknown>(&root.state)) {
        texts.push_back(fmt::format("{} (no se pudo comprobar: {})", root.repo, unknown->reason));
      }
    }
    if (!texts.empty()) return std::unexpected(CoreError::thread_unmerged(id, std::move(texts)));
  }
  return {};
}

}  // namespace

// background_delete calls this before take_back, so that what runs in the worktrees is told to
// stop before their folders are removed.
void stop_what_runs(const std::string& id, StopSeam& stop) {
  stop.shutdown_runs(id);
  stop.close_terminal(id);
  stop.close_consoles(id);
  stop.remove_session(id);
  stop.remove_briefing(id);
}

// The branch is deleted along with the tree only if git lists it as checked out in that very
// worktree. Otherwise just the tree is retired, and a branch that still exists is reported as
// kept.
std::vector<Leftover> take_back(const model::Root& root, const std::string& branch) {
  if (branch_is_the_trees(root.repo, root.worktree, branch)) {
    return git::worktree::undo_add(root.repo, root.worktree,
                                   git::worktree::OwnedBranch::verified_for_delete(branch));
  }
  std::vector<Leftover> left = git::worktree::retire_tree(root.repo, root.worktree);
  if (git::worktree::branch_exists(root.repo, branch) == true) {
    // The on_disk kind matters: background_delete gives up only on in_git leftovers, so a kept
    // branch does not stop the deletion.
    left.push_back({Leftover::Kind::on_disk,
                    fmt::format("branch '{}' in {} (kept: git does not show it in this thread's worktree)",
                                branch, git::worktree::shown(root.repo))});
  }
  return left;
}

// False also stands for a failed listing, so in doubt take_back keeps the branch.
bool branch_is_the_trees(const Path& repo, const Path& tree, const std::string& branch) {
  auto listed = git::worktree::run_read(repo, {"worktree", "list", "--porcelain", "-z"}, "listing worktrees");
  if (!listed) return false;
  // Each worktree is a run of NUL-ended "key value" fields closed by an empty field.
  bool on_tree = false;
  // The length is given because a view built from "\0" alone would be empty. The text "worktree
  // /w/t", "HEAD …", "branch refs/heads/x" and an empty field, for instance, describe one worktree
  // on branch x.
  for (std::string_view field : git::text::split(*listed, std::string_view("\0", 1))) {
    if (field.empty()) {
      on_tree = false;
    } else if (field.starts_with("worktree ")) {
      on_tree = same_place(std::string(field.substr(9)), tree);
    } else if (on_tree && field.starts_with("branch ")) {
      // The whole reference is compared, so 'x' does not match 'feature/x'. A worktree with a
      // detached HEAD has no branch field and never matches.
      if (field.substr(7) == "refs/heads/" + branch) return true;
    }
  }
  return false;
}

// The order carries the rules: refusals come while nothing has been touched, running work is
// stopped before the worktrees go, and the record goes only after git has let go of them all. The
// returned texts name what stayed on disk although the deletion succeeded.
std::expected<std::vector<std::string>, CoreError> ThreadRegistry::background_delete(
    const Path& dir, const std::string& id, DeleteConfirmations confirmations, StopSeam& stop) {
  // Set up before the first step that can fail, so the delete is released on each way out,
  // including the early returns inside the macros.
  struct Release {
    ThreadRegistry* registry;
    const std::string& id;
    ~Release() { registry->release_delete(id); }
  } release{this, id};

  MQ_ASSIGN_OR_RETURN(const model::Thread thread, get(id));
  MQ_TRY(refuse_unconfirmed(*this, id, confirmations));
  stop_what_runs(id, stop);

  const std::string branch = model::branch_of(thread);
  std::vector<Leftover> left;
  for (const auto& root : thread.roots) {
    for (auto& leftover : take_back(root, branch)) left.push_back(std::move(leftover));
  }
  std::vector<std::string> texts;
  bool held_by_git = false;
  for (const auto& leftover : left) {
    texts.push_back(leftover.text);
    held_by_git = held_by_git || leftover.kind == Leftover::Kind::in_git;
  }
  // Returning here keeps the record, so the thread that git still holds something of remains
  // known.
  if (held_by_git) return std::unexpected(CoreError::thread_not_fully_removed(id, std::move(texts)));

  // Under the record files' lock, and for good: a write that looked the thread up before the
  // listed copy goes (a rename, a session id, a work state) must not bring the record back.
  const auto removed = hold_record_files().remove_for_good(dir, id);
  if (!removed) {
    // The worktrees are gone already: the window must not read this as "nothing was touched".
    texts.push_back(fmt::format("{} ({})", (dir / (id + ".json")).string(), removed.error().to_string()));
    return std::unexpected(CoreError::thread_not_fully_removed(id, std::move(texts)));
  }
  // Reached only once the record is gone. On the earlier returns the thread still exists for the
  // tasks side and for the list.
  tasks::forget(id);
  MQ_TRY(drop(id));
  return texts;
}

// The same threadNotFound becomes two different answers: "thread" when the registry does not know
// the id, "folder" when the thread exists but session_cwd reports it. Errors of another kind pass
// through unchanged.
std::expected<Path, CoreError> thread_console_folder(const ThreadRegistry& registry, std::string_view id,
                                                     const SessionCwd& session_cwd) {
  auto thread = registry.get(id);
  if (!thread) {
    if (thread.error().kind() == "threadNotFound") return std::unexpected(CoreError::console_no_thread("thread"));
    return std::unexpected(std::move(thread.error()));
  }
  auto folder = session_cwd(*thread);
  if (!folder) {
    if (folder.error().kind() == "threadNotFound") return std::unexpected(CoreError::console_no_thread("folder"));
    return std::unexpected(std::move(folder.error()));
  }
  return std::move(*folder);
}

}  // namespace mq::threads::registry
