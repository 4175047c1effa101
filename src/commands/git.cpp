// Command handlers of git integration: the fourteen git commands of the window.
#include "commands/install.h"

#include "git/diff.h"
#include "git/repo_watch.h"
#include "git/status.h"
#include "git/warn.h"
#include "git/write.h"
#include "governance/cache.h"
#include "threads/registry.h"
#include "util/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;
using lib::done;

// Gives both diff commands the same answer shape, {"diff": text}, with an empty text when nothing
// differs.
nlohmann::ordered_json diff_text(std::string diff) { return {{"diff", std::move(diff)}}; }

// The thread records git_status compares a root with, copied from the thread registry (whose
// lock is released before git runs), in the registry's order.
std::expected<std::vector<git::status::ThreadView>, CoreError> thread_views(App& app) {
  // A registry that cannot be listed ends the whole status request with its error; the root is not
  // reported as if no thread owned it.
  MQ_ASSIGN_OR_RETURN(const auto listed, app.get<threads::registry::ThreadRegistry>().list());
  std::vector<git::status::ThreadView> views;
  views.reserve(listed.size());
  for (const auto& thread : listed) {
    git::status::ThreadView view{.id = thread.id, .branch = thread.branch, .worktrees = {}};
    // A thread may have several roots, and each one's worktree is copied, so status finds the
    // owner whichever of them is asked about.
    for (const auto& root : thread.roots) view.worktrees.push_back(root.worktree);
    views.push_back(std::move(view));
  }
  return views;
}

// Works out the expected branch from the threads first, then lets git read the root and compare.
// The drift goes out as an event beside the answer, so a caller gets the full status either way.
Result status(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto views, thread_views(app));
  const std::string expected = git::status::expected_branch(views, root);
  MQ_ASSIGN_OR_RETURN(const auto current, git::status::status(root, expected));
  if (const auto drift = git::status::drift_of(current)) {
    // emit gives back an error text on failure. That is only logged: the status has already been
    // read, and a lost notification should not cost the caller the answer.
    if (const auto failed = app.emit("branch_drift", git::status::to_json(*drift))) {
      git::warned("[ipc] branch_drift could not be emitted: " + *failed);
    }
  }
  return git::status::to_json(current);
}

// staged selects which change is shown: once a modified file has been added, its diff is empty
// with false and appears with true.
Result diff_file(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto path, args.required<std::string>("path"));
  MQ_ASSIGN_OR_RETURN(const auto staged, args.required<bool>("staged"));
  MQ_ASSIGN_OR_RETURN(auto diff, git::diff::diff_file(root, path, staged));
  return diff_text(std::move(diff));
}

Result log(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto limit, args.required<std::uint32_t>("limit"));
  // A missing rev and an explicit null are both accepted, whereas limit has to be present.
  MQ_ASSIGN_OR_RETURN(const auto rev, args.optional<std::string>("rev"));
  MQ_ASSIGN_OR_RETURN(const auto commits, git::diff::log(root, limit, rev));
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& commit : commits) out.push_back(git::diff::to_json(commit));
  return out;
}

Result commit_diff(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto sha, args.required<std::string>("sha"));
  MQ_ASSIGN_OR_RETURN(auto diff, git::diff::commit_diff(root, sha));
  return diff_text(std::move(diff));
}

// Hands the watcher two callbacks, one to emit events and one to drop a root's cached governance
// data. Both capture references, so they may only refer to objects that outlive the watcher.
Result watch(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto roots, args.required<std::vector<std::string>>("roots"));
  // The watcher keeps the application handle, which lives as long as the process.
  auto emit = [&app](std::string_view event, nlohmann::ordered_json payload) {
    return app.emit(event, std::move(payload));
  };
  // The cache lives as long as the process, like the application handle.
  auto forget = [&cache = app.get<governance::Cache>()](const std::string& root) { cache.invalidate(root); };
  // The watched roots live in the application's state and not in this handler, so the watch goes
  // on after the command has returned.
  return done(git::watcher::git_watch(std::move(emit), app.get<WatchedRoots>(), roots, std::move(forget)));
}

Result branches(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto list, git::diff::branches(root));
  return git::diff::to_json(list);
}

Result add(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto path, args.required<std::string>("path"));
  return done(git::write::add(root, path));
}

// Answers with the new commit's id. A blank message is refused by the write layer and nothing is
// committed.
Result commit(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto message, args.required<std::string>("message"));
  MQ_ASSIGN_OR_RETURN(const auto sha, git::write::commit(root, message));
  return nlohmann::ordered_json{{"sha", sha}};
}

Result push(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  return done(git::write::push(root));
}

Result fetch(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  return done(git::write::fetch(root));
}

// The path is the user's file, not a pattern: the line written matches that one path only.
Result exclude(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto path, args.required<std::string>("path"));
  // The scope is parsed with the other arguments, so an unknown word is refused as an invalid
  // argument before any ignore file is touched.
  MQ_ASSIGN_OR_RETURN(const auto scope, args.required<git::write::ExcludeScope>("scope"));
  // Must come before the write: a path that no ignore line can express, such as one with a line
  // break, fails here and leaves the files unchanged.
  MQ_ASSIGN_OR_RETURN(const auto line, git::write::literal_ignore_line(path));
  return done(git::write::exclude(root, line, scope));
}

Result unstage(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto path, args.required<std::string>("path"));
  return done(git::write::unstage(root, path));
}

// Takes one file inside the root. "." and paths that leave the root are refused, and discarding an
// untracked file deletes it from disk.
Result discard(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto path, args.required<std::string>("path"));
  return done(git::write::discard(root, path));
}

Result pr_create(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  return done(git::write::pr_create(root));
}

}  // namespace

// Binds each handler to the name the window calls it by. The name also appears in the messages
// about invalid arguments, so renaming a command changes those texts too.
void install_git(lib::CommandTable& table) {
  table.task("git_status", status);
  table.task("git_diff_file", diff_file);
  table.task("git_log", log);
  table.task("git_commit_diff", commit_diff);
  table.task("git_watch", watch);
  table.task("git_branches", branches);
  table.task("git_add", add);
  table.task("git_commit", commit);
  table.task("git_push", push);
  table.task("git_fetch", fetch);
  table.task("git_exclude", exclude);
  table.task("git_unstage", unstage);
  table.task("git_discard", discard);
  table.task("git_pr_create", pr_create);
}

}  // namespace mq::commands
