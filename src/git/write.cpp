// The everyday writes: add, unstage, discard, commit, push, fetch, pull request.
#include "git/write.h"

#include "git/probes.h"
#include "git/refs.h"
#include "git/text.h"

#include <fmt/format.h>

#include <system_error>

namespace mq::git::write {
namespace {

// A status path inside one of the program's own folders at the top of the tree.
bool is_ours(std::string_view path) {
  // The slash after each folder name keeps a sibling such as ".vzkx/x" out of the match, while the
  // bare ".vzk" catches a record that is a file, not a folder. The two record prefixes need no
  // slash because a process id follows their hyphen directly.
  return path.starts_with(".agent/") || path == ".vzk" || path.starts_with(".vzk/") ||
         path.starts_with(retired_record_prefix) || path.starts_with(deleted_record_prefix);
}

// The program makes thread branches without an upstream, and a plain push refuses those; but a
// repository that names its push target itself (a branch's remote or push remote, a default push
// remote, or git setting up the upstream on its own) gets the plain push, so the branch goes where
// the user said and an upstream already set is never rewritten. A push.default of "nothing" means
// the user wants no push git was not told the target of, so git is left to refuse it. Only when
// none of these holds and there is an origin to send it to does it go there with origin as its
// upstream. A question git cannot answer leaves the push to git.
bool wants_origin_upstream(const std::filesystem::path& root, const std::string& branch) {
  // Any answer but "not set" ends the search, so a key that git could not read counts the same as
  // one the user configured: both leave the push plain.
  for (const std::string& key : {fmt::format("branch.{}.remote", branch), fmt::format("branch.{}.pushRemote", branch),
                                 std::string("remote.pushDefault")}) {
    if (worktree::config_value(root, key).state != worktree::ConfigValue::State::not_set) return false;
  }
  const worktree::ConfigValue push_default = worktree::config_value(root, "push.default");
  if (push_default.state == worktree::ConfigValue::State::unknown) return false;
  if (push_default.state == worktree::ConfigValue::State::set && push_default.value == "nothing") return false;
  // git config exits with 1 when the key is absent, which is kept apart here from a real failure.
  // With --type=bool git rewrites spellings such as "no", "off" or "0" to "false", so one
  // comparison covers them. A true value, or one that is not a boolean, falls through to the plain
  // push.
  auto automatic = worktree::run_read_outcome(root, {"config", "--type=bool", "--get", "push.autoSetupRemote"},
                                              "reading push.autoSetupRemote");
  if (!automatic) return false;
  const bool unset = automatic->code == 1;
  const bool off = automatic->success && text::trim(automatic->detail) == "false";
  if (!unset && !off) return false;
  auto remotes = worktree::run_read(root, {"remote"}, "listing the remotes");
  if (!remotes) return false;
  // Whole lines are compared, so a remote called "origin2" does not count as origin.
  for (std::string_view name : text::lines(*remotes)) {
    if (name == "origin") return true;
  }
  return false;
}

// A gesture on window-given paths: every path after "--" is literal.
Gesture literal_gesture(const std::filesystem::path& root, worktree::Args args, std::string step) {
  // The gesture is built first because literal_paths works on its finished command. With it, "*"
  // after "--" means a file of that name and not the whole tree.
  Gesture gesture = git_gesture(root, std::move(args), std::move(step));
  worktree::literal_paths(gesture.command);
  return gesture;
}

// Lets the gestures that return what they printed serve callers that only need success or failure.
// The text of a success is dropped, and an error passes through unchanged.
std::expected<void, CoreError> drop_text(std::expected<std::string, CoreError> result) {
  if (!result) return std::unexpected(std::move(result).error());
  return {};
}

std::string root_text(const std::filesystem::path& root) { return text::decode(root.string()); }

}  // namespace

std::optional<ExcludeScope> exclude_scope_from(std::string_view text) {
  if (text == "local") return ExcludeScope::local;
  if (text == "repository") return ExcludeScope::repository;
  return std::nullopt;
}

std::expected<void, CoreError> one_file_inside(const std::filesystem::path& root,
                                               const std::string& path, Folders folders) {
  // The refusal quotes the path as the caller gave it, not the normalized form, so the user
  // recognizes it.
  auto refuse = [&](std::string reason) {
    return std::unexpected(discard_path_outside_root(path, root_text(root), std::move(reason)));
  };
  // Trimming serves this blank test alone. The checks below use the path as typed, since blanks at
  // either end can be part of a file name.
  if (text::trim(path).empty()) return refuse("no file was named");
  constexpr std::string_view every_file = "'.' is every file in the root, and this gesture takes one";
  if (path == "." || path == "./") return refuse(std::string(every_file));
  const std::filesystem::path relative(path);
  if (relative.is_absolute()) return refuse("it leaves the root");
  // Normalizing works on the text, so the file need not exist and no symlink is followed. In a
  // relative path it leaves ".." only at the front, which is why testing the first component is
  // enough: "folder/../../x" becomes "../x" and is refused, while "folder/../x" becomes "x" and
  // passes.
  const std::filesystem::path normal = relative.lexically_normal();
  if (!normal.empty() && *normal.begin() == "..") return refuse("it leaves the root");
  // "a/.." names the root itself as surely as ".": one gesture on it would touch every file.
  if (normal.empty() || normal == ".") return refuse(std::string(every_file));
  if (folders == Folders::refused) {
    // The overload with an error code returns false for a missing entry instead of throwing, so a
    // deleted file passes here and can still be restored by git.
    std::error_code error;
    if (std::filesystem::is_directory(root / normal, error)) {
      return refuse("it is a directory, and discarding one is discarding everything in it");
    }
  }
  return {};
}

std::expected<void, CoreError> add(const std::filesystem::path& root, const std::string& path) {
  return run_gesture(root, literal_gesture(root, {"add", "--", path}, "adding the file"));
}

std::expected<void, CoreError> add_held(const Held& held, const std::string& path) {
  return drop_text(run_gesture_held_saying(
      held, literal_gesture(held.root(), {"add", "--", path}, "adding the file")));
}

std::expected<void, CoreError> unstage(const std::filesystem::path& root, const std::string& path) {
  // Folders are allowed because restore --staged changes the index alone and leaves the working
  // copies as they are. The root itself is still refused, since it would unstage everything at
  // once.
  MQ_TRY(one_file_inside(root, path, Folders::allowed));
  return run_gesture(root,
                     literal_gesture(root, {"restore", "--staged", "--", path}, "unstaging the file"));
}

std::expected<void, CoreError> unstage_held(const Held& held, const std::string& path) {
  MQ_TRY(one_file_inside(held.root(), path, Folders::allowed));
  return drop_text(run_gesture_held_saying(
      held, literal_gesture(held.root(), {"restore", "--staged", "--", path}, "unstaging the file")));
}

std::expected<void, CoreError> discard(const std::filesystem::path& root, const std::string& path) {
  MQ_TRY(one_file_inside(root, path, Folders::refused));
  // ls-files --error-unmatch exits with a failure when the index holds no such path, so success
  // alone answers the question. A probe that fails for another reason also leads to the clean
  // branch, where git clean leaves tracked files in place.
  worktree::Command probe = worktree::git(root);
  worktree::literal_paths(probe);
  probe.args.insert(probe.args.end(), {"ls-files", "--error-unmatch", "--", path});
  const bool tracked = worktree::run(probe, "asking whether the file is tracked").has_value();
  if (tracked) {
    // Naming HEAD with both --staged and --worktree resets the two copies together. If a file
    // holds "a" in HEAD, "staged" in the index and "working" on disk, both end as "a"; restoring
    // from the index would stop at "staged".
    return run_gesture(root, literal_gesture(root,
                                             {"restore", "--source=HEAD", "--staged", "--worktree",
                                              "--", path},
                                             "discarding the file's changes"));
  }
  // git clean refuses to delete without -f under its default configuration. A path that matches
  // nothing is a success here, not an error.
  return run_gesture(root,
                     literal_gesture(root, {"clean", "-f", "--", path}, "removing the untracked file"));
}

std::expected<std::string, CoreError> commit(const std::filesystem::path& root,
                                             const std::string& message) {
  // Tested before the turn is taken, so a blank message is answered without waiting for another
  // write. commit_held repeats the test for callers that enter there.
  if (text::trim(message).empty()) return std::unexpected(CoreError::empty_message());
  return holding(root, [&](const Held& held) -> std::expected<std::string, CoreError> {
    MQ_TRY(commit_held(held, message));
    MQ_ASSIGN_OR_RETURN(const std::string out,
                        worktree::run_read(root, {"rev-parse", "HEAD"}, "reading the new commit"));
    return std::string(text::trim(out));
  });
}

std::expected<void, CoreError> commit_held(const Held& held, const std::string& message) {
  if (text::trim(message).empty()) return std::unexpected(CoreError::empty_message());
  // The message is the argument of -m, so one that begins with a dash is still read as text and
  // not as an option.
  return drop_text(
      run_gesture_held_saying(held, git_gesture(held.root(), {"commit", "-m", message}, "committing")));
}

std::expected<void, CoreError> push(const std::filesystem::path& root) {
  // The branch is read inside the turn, so no other write that takes the same turn can switch it
  // between this question and the push. A branch that cannot be read is treated like a detached
  // HEAD.
  return holding(root, [&](const Held& held) {
    const auto branch = worktree::current_branch(root);
    if (branch && *branch != "HEAD") return push_branch_held(held, *branch, "pushing");
    return drop_text(run_gesture_held_saying(held, git_gesture(root, {"push"}, "pushing")));
  });
}

std::expected<void, CoreError> push_branch_held(const Held& held, const std::string& branch, std::string_view step) {
  // The step names both kinds of failure: the one from the push itself, which returns here, and
  // the one from check_pushed, which runs only after git reported success.
  MQ_ASSIGN_OR_RETURN(const std::string report,
                      run_gesture_held_saying(held, git_gesture(held.root(), branch_push(held.root(), branch).args,
                                                                std::string(step))));
  return check_pushed(held.root(), branch, step, report);
}

std::expected<void, CoreError> fetch(const std::filesystem::path& root) {
  return run_gesture(root, git_gesture(root, {"fetch"}, "fetching"));
}

std::expected<void, CoreError> publish(const std::filesystem::path& root,
                                       const std::string& branch) {
  // Checked before the turn is taken, so a bad name does not wait. publish_held checks again
  // because chained flows call it directly.
  MQ_TRY(refs::checked_branch(branch));
  return holding(root, [&](const Held& held) { return publish_held(held, branch); });
}

std::expected<void, CoreError> publish_held(const Held& held, const std::string& branch) {
  MQ_TRY(refs::checked_branch(branch));
  return push_branch_held(held, branch, "publishing the branch");
}

BranchPush branch_push(const std::filesystem::path& root, const std::string& branch) {
  if (!wants_origin_upstream(root, branch)) return BranchPush{.args = {"push", "--porcelain"}, .shown = "git push"};
  // For a branch "lane/t1" with nothing configured and an origin present, this gives "git push
  // --set-upstream origin lane/t1" to show. With branch.lane/t1.remote set to "mirror", the line
  // above answers "git push" instead. The end-of-options marker keeps the names after it from
  // being read as options.
  return BranchPush{.args = {"push", "--porcelain", "--set-upstream", std::string(refs::end_of_options), "origin", branch},
                    .shown = "git push --set-upstream origin " + branch};
}

std::expected<void, CoreError> push_held(const Held& held, const std::string& branch) {
  MQ_TRY(refs::checked_branch(branch));
  return push_branch_held(held, branch, "pushing the branch");
}

std::expected<void, CoreError> fetch_origin_held(const Held& held) {
  // Names origin outright, whereas fetch leaves the choice of remote to git's configuration.
  return drop_text(
      run_gesture_held_saying(held, git_gesture(held.root(), {"fetch", "origin"}, "fetching origin")));
}

std::expected<void, CoreError> pr_create(const std::filesystem::path& root) {
  // With --fill, gh takes the title and body from the commits instead of prompting for them.
  return run_gesture(root, gh_gesture(root, {"pr", "create", "--fill"}, "creating the pull request"));
}

std::expected<std::string, CoreError> pr_create_held(const Held& held) {
  return run_gesture_held_saying(
      held, gh_gesture(held.root(), {"pr", "create", "--fill"}, "creating the pull request"));
}

std::expected<std::string, CoreError> head_of(const std::filesystem::path& root) {
  return worktree::head(root);
}

std::expected<std::vector<std::string>, CoreError> unmerged_paths(const std::filesystem::path& root) {
  MQ_ASSIGN_OR_RETURN(const std::string out,
                      worktree::run_read(root, {"diff", "--name-only", "-z", "--diff-filter=U"},
                                         "reading the unmerged paths"));
  std::vector<std::string> paths;
  // The separator is built with its length because a plain "\0" literal would become an empty
  // view. The -z output ends each path with a NUL and does not quote it, and the empty piece after
  // the last NUL is dropped below.
  for (std::string_view piece : text::split(out, std::string_view("\0", 1))) {
    if (!text::trim(piece).empty()) paths.emplace_back(piece);
  }
  return paths;
}

std::expected<std::vector<std::string>, CoreError> dirty_beyond_ours(
    const std::filesystem::path& root) {
  MQ_ASSIGN_OR_RETURN(const std::string out,
                      worktree::run_read(root, {"status", "--porcelain", "-z"}, "measuring the tree"));
  std::vector<std::string> lines;
  const std::vector<std::string_view> fields = text::split(out, std::string_view("\0", 1));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = fields[i];
    // A status field has two state letters, a blank and at least one character of path. Shorter
    // pieces, such as the empty one after the last NUL, are no entry.
    if (field.size() < 4) continue;
    std::string line(field);
    if (field[0] == 'R' || field[0] == 'C' || field[1] == 'R' || field[1] == 'C') {
      // -z gives the new path first and the old one as the next field.
      if (i + 1 < fields.size()) {
        // The fields "R  new.txt" and "old.txt" become "R  old.txt -> new.txt", the order git
        // prints without -z. The extra step of the index keeps "old.txt" from being read as a
        // status line of its own.
        line = fmt::format("{}{} -> {}", field.substr(0, 3), fields[i + 1], field.substr(3));
        ++i;
      }
    }
    // The path starts after the three status columns, so " M a.txt" gives "a.txt". It is a view
    // into line, so is_ours has to run before line is moved into the result. The line itself is
    // kept untrimmed because its leading blank is a status column.
    const std::string_view path = text::trim(std::string_view(line).substr(3));
    if (is_ours(path)) continue;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace mq::git::write
