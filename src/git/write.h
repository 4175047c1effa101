// The everyday writes behind the git commands and the held variants that chained flows call.
//
// Operations that take the turn of their root block while another write on that folder runs;
// `_held` variants run under a turn their caller holds through `holding`. Every failure names its
// step; nothing after a failed step runs. Paths from the window reach git literally, never as
// patterns.
#pragma once

#include "git/gesture.h"
#include "util/json_read.h"

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace mq::git::write {

enum class ExcludeScope { local, repository };

// Reads the wire form "local" / "repository"; anything else is absent.
[[nodiscard]] std::optional<ExcludeScope> exclude_scope_from(std::string_view text);
// The command argument reader: one of the two strings, else "unknown variant …".
[[nodiscard]] util::json::Status read_json(util::json::Node node, ExcludeScope& out);

// Refuses (discardPathOutsideRoot) a path that is not one file inside the root: blank, the root
// itself, outside the root, or (when folders are refused) an existing folder.
enum class Folders { allowed, refused };
[[nodiscard]] std::expected<void, CoreError> one_file_inside(const std::filesystem::path& root,
                                                             const std::string& path,
                                                             Folders folders);

[[nodiscard]] std::expected<void, CoreError> add(const std::filesystem::path& root,
                                                 const std::string& path);
[[nodiscard]] std::expected<void, CoreError> add_held(const Held& held, const std::string& path);
[[nodiscard]] std::expected<void, CoreError> unstage(const std::filesystem::path& root,
                                                     const std::string& path);
[[nodiscard]] std::expected<void, CoreError> unstage_held(const Held& held,
                                                          const std::string& path);

// One file back to HEAD (index and working copy), or removed when git does not track it.
[[nodiscard]] std::expected<void, CoreError> discard(const std::filesystem::path& root,
                                                     const std::string& path);

// Commits with the message as typed (a blank one is refused with emptyMessage before anything
// runs) and yields the new commit's id, read before the turn is released so that it is the id of
// this commit and not of a write that came after.
[[nodiscard]] std::expected<std::string, CoreError> commit(const std::filesystem::path& root,
                                                           const std::string& message);
[[nodiscard]] std::expected<void, CoreError> commit_held(const Held& held,
                                                         const std::string& message);

// How every publishing write pushes the branch checked out in root. It goes to origin, with origin
// written as its upstream, only when git was told nothing of where it goes: no branch.<b>.remote,
// no branch.<b>.pushRemote, no remote.pushDefault, push.autoSetupRemote not true, push.default not
// "nothing", and a remote named origin exists. Otherwise, and when git cannot answer one of these,
// the plain "push": git's own configuration decides, a configured upstream is never rewritten, and
// a failure carries git's own message. The push reports in git's porcelain form, which
// `check_pushed` reads; `shown` is the command as the user would type it. Read-only; runs under
// whatever turn the caller holds.
struct BranchPush {
  worktree::Args args;  // after "git -C <root>"; the branch follows "--end-of-options"
  std::string shown;    // "git push" or "git push --set-upstream origin <branch>"
};
[[nodiscard]] BranchPush branch_push(const std::filesystem::path& root, const std::string& branch);

// Where a plain "git push" of the branch goes is git's to say, and a push git sent nowhere for it
// (push.default=matching and a remote without the branch) still ends with status 0. After every
// publishing push, `report` (what that push printed with --porcelain) decides: the branch's ref
// listed as updated or up to date is published, listed as rejected or deleted is not. When the
// report names nothing for it, the push target git names is asked, at the URLs git pushes to,
// whether it holds the branch at its local commit. When it is not published, a gitError
// "{step}: ..." names the remote, what it holds and the setting behind it. Read-only; runs under
// whatever turn the caller holds.
[[nodiscard]] std::expected<void, CoreError> check_pushed(const std::filesystem::path& root,
                                                          const std::string& branch, std::string_view step,
                                                          std::string_view report);
// The commit the branch's push target holds of it, asked of the remote at the URLs git pushes to;
// only when that remote cannot be reached, the remote-tracking ref git maps the push to. Absent when
// git names no target or the target does not hold the branch.
[[nodiscard]] std::optional<std::string> held_by_push_target(const std::filesystem::path& root,
                                                             const std::string& branch);
// The branch pushed as `branch_push` says, then checked as `check_pushed` says.
[[nodiscard]] std::expected<void, CoreError> push_branch_held(const Held& held, const std::string& branch,
                                                              std::string_view step);

// "push" / "fetch" as git's configuration decides. Steps "pushing" / "fetching". A current branch
// is pushed as `push_branch_held` says; a detached HEAD gets the plain push, unchecked.
[[nodiscard]] std::expected<void, CoreError> push(const std::filesystem::path& root);
[[nodiscard]] std::expected<void, CoreError> fetch(const std::filesystem::path& root);

// The publishing writes refuse a branch that is not a branch name (gitError) before git runs, and
// push as `push_branch_held` says. Steps "publishing the branch" / "pushing the branch".
[[nodiscard]] std::expected<void, CoreError> publish(const std::filesystem::path& root,
                                                     const std::string& branch);
[[nodiscard]] std::expected<void, CoreError> publish_held(const Held& held,
                                                          const std::string& branch);
[[nodiscard]] std::expected<void, CoreError> push_held(const Held& held, const std::string& branch);
[[nodiscard]] std::expected<void, CoreError> fetch_origin_held(const Held& held);

// gh pr create --fill in the root.
[[nodiscard]] std::expected<void, CoreError> pr_create(const std::filesystem::path& root);
[[nodiscard]] std::expected<std::string, CoreError> pr_create_held(const Held& held);

// The ignore-file line that matches exactly one path relative to the root and nothing else:
// anchored at the top of the tree, every character an ignore file reads as a pattern (or as a
// comment, a negation, a trailing blank) escaped. A path with a line break cannot be one line and
// is refused (gitError).
[[nodiscard]] std::expected<std::string, CoreError> literal_ignore_line(std::string_view path);

// Appends the line to the repository's local exclude file or to the root's .gitignore.
[[nodiscard]] std::expected<void, CoreError> exclude(const std::filesystem::path& root,
                                                     const std::string& line, ExcludeScope scope);

// Makes git ignore the application's own folders "/.vzk/", "/.agent/" and "/.worktrees/", and the
// records a reset set aside or is deleting, "/.vzk.reset-*" and "/.vzk.deleting-*" (local scope).
// A line is added only when git does not ignore that name already.
[[nodiscard]] std::expected<void, CoreError> exclude_ours(const std::filesystem::path& root);

// Read-only probes of the writes (no turn of their own).
[[nodiscard]] std::expected<std::string, CoreError> head_of(const std::filesystem::path& root);
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> unmerged_paths(
    const std::filesystem::path& root);
// The name a worktree reset gives a run record it sets aside, followed by "<pid>-<nanoseconds>".
inline constexpr std::string_view retired_record_prefix = ".vzk.reset-";
// The name a run record takes once it is kept elsewhere and is being deleted, followed by
// "<pid>-<nanoseconds>-<n>": what a deletion cut short left under it is finished off, never kept.
inline constexpr std::string_view deleted_record_prefix = ".vzk.deleting-";
// Porcelain status lines, except the program's own folders: ".agent", ".vzk" and the run records
// a reset set aside or is deleting.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> dirty_beyond_ours(
    const std::filesystem::path& root);

}  // namespace mq::git::write
