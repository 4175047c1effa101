// The mark-done flow.
#include "thread_governance/mark_done.h"

#include "git/worktree.h"
#include "git/write.h"
#include "governance/close/chain.h"
#include "governance/engine/runner.h"
#include "governance/engine/task_status.h"
#include "launch/launch.h"
#include "runs/chain.h"
#include "util/result.h"

#include <fmt/format.h>

namespace mq::governance::mark_done {
namespace {

using git::worktree::shown;

// Shared by the cleanup errors and with_the_path, so a tree left behind is described in the same
// words in both.
std::string retire_note(const std::string& worktree) { return fmt::format("the tree at {} could not be retired", worktree); }

// Does the work while the repository is held. Until the commit, the failures after the engine has
// run retire the new tree, since it holds nothing worth keeping. If the commit or the push fails,
// the tree stays and the error names it, because the finished change exists only there. Once
// pushed, the tree is retired whether or not the proposal succeeds.
std::expected<TaskDone, CoreError> held_chain(const git::write::Held& held, const std::filesystem::path& worktree,
                                              const std::string& branch, const std::string& message,
                                              const std::string& task_id, const std::string& trunk,
                                              const EngineStep& engine_step, const ProposalStep& proposal_step) {
  const std::filesystem::path& root = held.root();
  // Comes first because the new branch starts from origin/<trunk>, which would otherwise be as old
  // as the last fetch.
  MQ_TRY(git::write::fetch_origin_held(held));
  MQ_TRY(git::worktree::add_from(root, worktree, branch, "origin/" + trunk));

  EngineAnswer answer = engine_step(worktree, task_id);
  if (answer.code != 0 || answer.unreadable) {
    std::string output = std::move(answer.transcript);
    // With code 0 this branch is reached only when `unreadable` is set, so the dereference has a
    // value.
    if (answer.code == 0) output += fmt::format("\nthe engine's answer could not be read: {}", *answer.unreadable);
    const auto leftover = retire(root, worktree, branch);
    return std::unexpected(CoreError::task_done_engine(answer.code, with_the_path(std::move(output), leftover)));
  }
  // Nothing to commit, so the task counts as already done; but if the tree can't be retired, the
  // caller gets a "cleanup" error instead of that outcome.
  if (!answer.changed) {
    if (const auto leftover = retire(root, worktree, branch)) {
      return std::unexpected(stopped("cleanup", retire_note(*leftover), *leftover));
    }
    return TaskDone{.branch = branch, .outcome = Outcome::already_done, .proposal = std::nullopt};
  }

  // The same hold, now for the new tree: staging, commit, push and proposal go through it, while
  // retire works from the root.
  const git::write::Held in_tree = held.made_under(worktree);
  // Only the file the engine named is staged. With no name, or one outside the tree, the chain
  // ends in an error before anything is committed.
  const auto file = written_file_in(worktree, answer.file);
  auto added = file ? git::write::add_held(in_tree, *file)
                    : std::unexpected(CoreError::git_error(
                          answer.file.empty()
                              ? std::string("the engine said it changed the task but named no file, so nothing was staged")
                              : fmt::format("the engine said it wrote {}, which is outside {}, so nothing was staged",
                                            answer.file, shown(worktree))));
  if (!added) {
    const auto leftover = retire(root, worktree, branch);
    const std::string* text = added.error().text("0");
    return std::unexpected(
        CoreError::git_error(with_the_path(text ? *text : added.error().to_string(), leftover)));
  }
  if (auto committed = git::write::commit_held(in_tree, message); !committed) {
    return std::unexpected(stopped("commit", committed.error().to_string(), shown(worktree)));
  }
  if (auto published = git::write::publish_held(in_tree, branch); !published) {
    return std::unexpected(stopped("push", published.error().to_string(), shown(worktree)));
  }
  auto proposal = proposal_step(in_tree);
  // Runs before the proposal's result is looked at, so both outcomes clean up. If both steps
  // failed, the proposal error is returned and carries the path of the tree left behind.
  const auto leftover = retire(root, worktree, branch);
  if (!proposal) return std::unexpected(stopped("proposal", proposal.error().to_string(), leftover));
  if (leftover) return std::unexpected(stopped("cleanup", retire_note(*leftover), *leftover));
  return TaskDone{.branch = branch, .outcome = Outcome::proposed, .proposal = std::move(*proposal)};
}

}  // namespace

// ordered_json keeps the order of insertion. `proposal` is present in either case and is null when
// the task was already done.
nlohmann::ordered_json to_json(const TaskDone& done) {
  nlohmann::ordered_json json;
  json["branch"] = done.branch;
  json["outcome"] = done.outcome == Outcome::proposed ? "proposed" : "alreadyDone";
  json["proposal"] = done.proposal ? nlohmann::ordered_json(*done.proposal) : nlohmann::ordered_json(nullptr);
  return json;
}

EngineAnswer engine_on_path(const std::filesystem::path& folder, const std::string& task_id) {
  // Checked before running anything; only the transcript is set here, and the other fields keep
  // their defaults.
  if (!mq::launch::exists(engine::program_name)) return EngineAnswer{.transcript = std::string(not_installed)};
  auto outcome = engine::task_status_json_via(engine::engine_command(), folder, task_id);
  // An answer without `changed` counts as unchanged. held_chain looks at `unreadable` before
  // `changed`, so an answer that couldn't be read isn't taken for a task already done.
  return EngineAnswer{.transcript = std::move(outcome.transcript),
                      .code = outcome.code,
                      .changed = outcome.changed.value_or(false),
                      .file = outcome.file.value_or(""),
                      .unreadable = std::move(outcome.unreadable)};
}

// Undoes the add and answers none when nothing remains. If anything is left, even just the branch,
// the answer is the path of the tree.
std::optional<std::string> retire(const std::filesystem::path& root, const std::filesystem::path& worktree,
                                  const std::string& branch) {
  const auto leftovers = git::worktree::undo_add(root, worktree, git::worktree::OwnedBranch::just_created(branch));
  if (leftovers.empty()) return std::nullopt;
  return shown(worktree);
}

std::string with_the_path(std::string text, const std::optional<std::string>& leftover) {
  if (!leftover) return text;
  return text + "\n" + retire_note(*leftover);
}

CoreError stopped(std::string step, std::string message, std::optional<std::string> worktree) {
  return CoreError::task_done_stopped(
      {.step = std::move(step), .message = std::move(message), .worktree = std::move(worktree)});
}

// Works out the names and the place before taking the hold. Task "T-1" gives the branch
// "gov/done-T-1" and the message "gov: T-1 -> done  [T-1]". The two steps are parameters, so the
// flow can run with others than the ones task_done passes.
std::expected<TaskDone, CoreError> chain(const std::filesystem::path& root, const std::string& task_id,
                                         const std::string& trunk, const EngineStep& engine_step,
                                         const ProposalStep& proposal_step) {
  const std::string branch = "gov/done-" + task_id;
  const std::string message = fmt::format("gov: {} -> done  [{}]", task_id, task_id);
  const std::filesystem::path parent = root.lexically_normal().parent_path();
  // A relative root such as "repo" has an empty parent, and "/" is its own parent; neither leaves
  // a folder beside the root for the new tree.
  if (parent.empty() || parent == root.lexically_normal()) {
    return std::unexpected(
        CoreError::git_error(fmt::format("{} is not inside a workspace of worktrees", shown(root))));
  }
  MQ_ASSIGN_OR_RETURN(const auto worktree, runs::chain::worktree_for(root, parent, branch));
  // One hold spans the whole chain, from the fetch to the retiring of the tree, so it also lasts
  // as long as the engine runs.
  return git::write::holding(root, [&](const git::write::Held& held) {
    return held_chain(held, worktree, branch, message, task_id, trunk, engine_step, proposal_step);
  });
}

std::expected<TaskDone, CoreError> task_done(const std::filesystem::path& root, const std::string& task_id,
                                             const std::string& trunk) {
  return chain(root, task_id, trunk, engine_on_path, git::write::pr_create_held);
}

}  // namespace mq::governance::mark_done
