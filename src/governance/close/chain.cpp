// The task close chain.
#include "governance/close/chain.h"

#include "diagnostics/diagnostics.h"
#include "git/diff.h"
#include "git/probes.h"
#include "git/worktree.h"
#include "git/write.h"
#include "governance/close/fnmatch.h"
#include "governance/engine/runner.h"
#include "governance/engine/task_status.h"
#include "governance/engine/tasks.h"
#include "util/result.h"
#include "util/time.h"

#include <fmt/format.h>

#include <algorithm>

namespace mq::governance {

// Closes a governance task as one ordered run of steps in which a failure ends the chain, except
// when the finished record is saved for the second time. task_close checks the thread's engine
// record and hands chain the real engine, proposal and save functions; chain derives the lane and
// runs held_chain under the root's hold. held_chain validates and checks ownership before it
// stages, then commits, pushes, proposes and records, and only then asks the engine for done,
// which may need a second commit and push. From the commit step on, failures go through stopped,
// which carries the commit and proposal reached so far.
std::optional<std::string> written_file_in(const std::filesystem::path& root, std::string_view file) {
  if (file.empty()) return std::nullopt;
  std::filesystem::path path{std::string(file)};
  // With root /w/gov, "/w/gov/tasks/t.yaml" becomes "tasks/t.yaml", while "/w/other/x" becomes
  // "../other/x" and is refused below.
  if (path.is_absolute()) path = path.lexically_relative(root.lexically_normal());
  // Normalising moves any surplus ".." to the front ("a/../../x" becomes "../x"), so looking at
  // the first component is enough. This works on the text alone; links are not resolved.
  path = path.lexically_normal();
  if (path.empty() || path == "." || *path.begin() == ".." || path.is_absolute()) return std::nullopt;
  return path.string();
}

}  // namespace mq::governance

namespace mq::governance::close {
namespace {

using git::worktree::shown;

std::string joined(const std::vector<std::string>& texts) { return fmt::format("{}", fmt::join(texts, ", ")); }

// The validations that must exit 0, with the step name they are recorded and refused under.
struct Validating {
  EngineStep step;
  std::string_view name;
};
// Run in this order, and the first failure ends the chain, so a failing check means test and index
// are not run.
constexpr Validating validating[] = {
    {EngineStep::check, "check"}, {EngineStep::test, "test"}, {EngineStep::index, "index"}};

std::expected<TaskClose, CoreError> held_chain(const git::write::Held& held, const std::string& branch,
                                               const std::string& thread_id, const std::string& task_id,
                                               const engines::EngineRecord& engine,
                                               const std::filesystem::path& record_path,
                                               const EngineSteps& engine_steps, const ProposalStep& proposal_step,
                                               const SaveStep& save_step, const std::string& lane) {
  const std::filesystem::path& root = held.root();
  std::vector<Validation> validations;
  for (const auto& [step, name] : validating) {
    EngineAnswer answer = engine_steps(step, root);
    validations.push_back({.step = std::string(name), .code = answer.code});
    // The code is optional, and an absent one is unequal to 0, so an engine that never exited
    // counts as a failure.
    if (answer.code != 0) {
      return std::unexpected(CoreError::close_validation_failed(
          {.step = std::string(name), .code = answer.code, .output = std::move(answer.transcript)}));
    }
  }

  // Has to run before staging: a plain git diff compares the worktree with the index, so it would
  // pass over changes already staged. Failing to run git returns its own error, apart from a diff
  // that reports problems.
  MQ_ASSIGN_OR_RETURN(const auto diff, git::worktree::run_read_outcome(
                                           root, {"diff", "--check"}, "checking the diff for whitespace errors"));
  validations.push_back({.step = "diff", .code = diff.code});
  if (!diff.success) {
    return std::unexpected(CoreError::close_validation_failed({.step = "diff", .code = diff.code, .output = diff.detail}));
  }

  // Supplies the globs rather than a validation, so it is not added to the recorded list, but a
  // failure still refuses the close.
  EngineAnswer owned = engine_steps(EngineStep::owned, root);
  if (owned.code != 0) {
    return std::unexpected(
        CoreError::close_validation_failed({.step = "owned", .code = owned.code, .output = std::move(owned.transcript)}));
  }
  std::vector<std::string> globs = std::move(owned.owned);
  // If the engine lists no globs for the task, this is the only pattern left and every change it
  // does not match is foreign.
  globs.emplace_back(always_owned);

  // Read after the index step, which runs the engine with --write, so files rewritten there are
  // listed too.
  MQ_ASSIGN_OR_RETURN(const auto changed, git::worktree::changed_entries(root));
  std::vector<std::string> own;
  std::vector<std::string> foreign;
  for (const auto& path : changed) {
    const bool covered = std::ranges::any_of(globs, [&](const std::string& glob) { return matches(glob, path); });
    (covered ? own : foreign).push_back(path);
  }
  // One foreign path refuses the whole close, and nothing has been staged yet at this point.
  if (!foreign.empty()) return std::unexpected(CoreError::close_foreign_changes(std::move(foreign)));

  std::vector<std::string> staged;
  for (const auto& path : own) {
    if (auto added = git::write::add_held(held, path); !added) {
      // Takes back the paths added before the failing one, which is not in the list because a path
      // joins it only after its add succeeds. The unstage results are dropped so that the caller
      // sees the add error that caused this.
      for (const auto& earlier : staged) (void)git::write::unstage_held(held, earlier);
      const std::string* detail = added.error().text("0");
      return std::unexpected(CoreError::git_error(
          fmt::format("{}\nwhat had been staged before it was unstaged again: {}",
                      detail ? *detail : added.error().to_string(), joined(staged))));
    }
    staged.push_back(path);
  }

  std::optional<std::string> commit;
  // With nothing staged no commit is made and its id stays absent, but the push and the proposal
  // still run. A close that stopped after its commit can therefore go on when started again with
  // nothing left to stage.
  MQ_ASSIGN_OR_RETURN(const bool anything, git::diff::staged(root));
  if (anything) {
    // Lane "gov" and task "T1" give "gov: close T1  [T1]".
    auto committed = git::write::commit_held(held, fmt::format("{}: close {}  [{}]", lane, task_id, task_id));
    // Passes a commit error on as the head's error, so the single test below covers both calls.
    auto head = committed ? git::worktree::head(root) : std::unexpected(committed.error());
    if (!head) return std::unexpected(stopped("commit", head.error().to_string(), std::nullopt, std::nullopt));
    commit = *head;
  }

  if (auto pushed = git::write::push_held(held, branch); !pushed) {
    return std::unexpected(stopped("push", pushed.error().to_string(), commit, std::nullopt));
  }
  // Comes after the push because task_close creates a pull request here, which needs the branch on
  // the remote.
  auto proposed = proposal_step(held);
  if (!proposed) return std::unexpected(stopped("proposal", proposed.error().to_string(), commit, std::nullopt));
  // Holds a value from here on; it is kept optional so it can be passed to stopped as it is.
  const std::optional<std::string> proposal = *proposed;

  ClosureRecord record{.thread_id = thread_id,
                       .task_id = task_id,
                       .root = shown(root),
                       .branch = branch,
                       .commit = commit,
                       .proposal = *proposal,
                       .engine = {.path = engine.path.value_or(""), .version = engine.version},
                       .validations = std::move(validations),
                       .at = util::time::now_iso8601()};
  // Saved before the done step, so the commit and proposal are on record even if that step fails.
  // If the save itself fails, the error text carries the proposal so it is not lost.
  if (auto saved = save_step(record_path, record); !saved) {
    return std::unexpected(stopped(
        "record", fmt::format("{}\nthe proposal tool had said:\n{}", saved.error().to_string(), *proposal), commit,
        proposal));
  }

  EngineAnswer done = engine_steps(EngineStep::done, root);
  if (done.code != 0) return std::unexpected(stopped("done", std::move(done.transcript), commit, proposal));
  // The engine exited with 0, but whether it changed the task is unknown, so the chain stops
  // instead of taking the default of no change.
  if (done.unreadable) {
    return std::unexpected(
        stopped("done", fmt::format("the engine's answer could not be read: {}", *done.unreadable), commit, proposal));
  }
  // Stands in the record and the result when the engine reports no change; otherwise the id of the
  // second commit replaces it.
  std::string done_value = "alreadyDone";
  if (done.changed) {
    // The engine's path must be turned into one relative to the root before staging; an empty name
    // and a file outside the root both give none and are told apart only for the message.
    const auto file = written_file_in(root, done.file);
    if (!file) {
      const std::string why =
          done.file.empty()
              ? std::string("the engine said it changed the task but named no file, so nothing was staged")
              : fmt::format("the engine said it wrote {}, which is outside {}, so nothing was staged", done.file,
                            shown(root));
      return std::unexpected(stopped("doneCommit", why, commit, proposal));
    }
    auto added = git::write::add_held(held, *file);
    // Each call runs only if the one before it succeeded, and the first error reaches the one
    // check on head.
    auto committed = added ? git::write::commit_held(held, fmt::format("gov: {} -> done  [{}]", task_id, task_id))
                           : std::unexpected(added.error());
    auto head = committed ? git::worktree::head(root) : std::unexpected(committed.error());
    if (!head) return std::unexpected(stopped("doneCommit", head.error().to_string(), commit, proposal));
    if (auto pushed = git::write::push_held(held, branch); !pushed) {
      return std::unexpected(stopped("donePush", pushed.error().to_string(), commit, proposal));
    }
    done_value = *head;
  }

  record.done = done_value;
  // Writes the same record again, now with the done value. A failure is only logged, because the
  // commits are already pushed and an error would report a finished close as failed.
  if (auto saved = save_step(record_path, record); !saved) {
    diagnostics::warned(fmt::format("[close] the record at {} could not be completed with the done: {}",
                                    shown(record_path), saved.error().to_string()));
  }
  return TaskClose{.branch = branch,
                   .commit = std::move(commit),
                   .proposal = *proposal,
                   .record = shown(record_path),
                   .done = std::move(done_value)};
}

}  // namespace

// "gov/close/t1" gives "gov"; "main", "/x" and "gov/" give none.
std::optional<std::string> lane_of(std::string_view branch) {
  const auto slash = branch.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == branch.size()) return std::nullopt;
  return std::string(branch.substr(0, slash));
}

// The commit and proposal tell the caller what already exists when the chain ends early; both are
// absent if the first commit itself failed.
CoreError stopped(std::string step, std::string message, std::optional<std::string> commit,
                  std::optional<std::string> proposal) {
  return CoreError::close_stopped(
      {.step = std::move(step), .message = std::move(message), .commit = std::move(commit), .proposal = std::move(proposal)});
}

EngineSteps recorded_engine_steps(const std::string& engine_path, const std::string& task_id) {
  const engine::Registered recorded = engine::Registered::at(engine_path);
  // Captures copies, so the returned function does not depend on the caller's strings staying
  // alive.
  return [recorded, task_id](EngineStep step, const std::filesystem::path& folder) {
    auto answer_of = [](engine::Invocation run) {
      return EngineAnswer{.transcript = std::move(run.transcript), .code = run.code};
    };
    switch (step) {
      case EngineStep::check: return answer_of(engine::invoke_at(recorded, {"check", "--json"}, folder));
      case EngineStep::test: return answer_of(engine::invoke_at(recorded, {"test"}, folder));
      case EngineStep::index: return answer_of(engine::invoke_at(recorded, {"index", "--write"}, folder));
      case EngineStep::owned: {
        auto run = engine::invoke_at(recorded, {"tasks", "--json"}, folder);
        // Copied out first, because the next line moves the whole run away.
        const std::string output = run.stdout_bytes;
        EngineAnswer answer = answer_of(std::move(run));
        // Unreadable output and a task that is not listed both leave the globs empty; the exit
        // code is passed on either way.
        if (auto globs = engine::owned_resources_from(output, task_id); globs && *globs) answer.owned = std::move(**globs);
        return answer;
      }
      case EngineStep::done: {
        // A missing changed flag reads as false and a missing file as empty, so held_chain looks
        // at the code and at unreadable before it uses either.
        auto outcome = engine::task_status_json_at(recorded, folder, task_id);
        return EngineAnswer{.transcript = std::move(outcome.transcript),
                            .code = outcome.code,
                            .changed = outcome.changed.value_or(false),
                            .file = outcome.file.value_or(""),
                            .unreadable = std::move(outcome.unreadable)};
      }
    }
    // Reached only for a value outside the enum; the answer has no code, which held_chain treats
    // as a failure.
    return EngineAnswer{};
  };
}

std::expected<void, CoreError> usable(const std::optional<engines::EngineRecord>& record) {
  if (!record) return std::unexpected(CoreError::close_engine_unresolved({}));
  // With an error code the file test returns false instead of throwing, so a path that cannot be
  // examined counts as unresolved.
  std::error_code error;
  if (record->outcome != engines::Outcome::resolved || !record->path ||
      !std::filesystem::is_regular_file(*record->path, error)) {
    return std::unexpected(CoreError::close_engine_unresolved(
        {.profile = record->environment.profile, .searched = record->searched, .resolved_at = record->resolved_at}));
  }
  // Tested before the comparison, which needs a version to read; the refusal then names it
  // "unknown".
  if (!record->version) return std::unexpected(CoreError::engine_too_old("unknown", std::string(engine_minimum)));
  if (!engine::at_least(*record->version, engine_minimum)) {
    return std::unexpected(CoreError::engine_too_old(*record->version, std::string(engine_minimum)));
  }
  return {};
}

std::expected<TaskClose, CoreError> chain(const std::filesystem::path& root, const std::string& thread_id,
                                          const std::string& task_id, const engines::EngineRecord& engine,
                                          const std::filesystem::path& record_path, const EngineSteps& engine_steps,
                                          const ProposalStep& proposal_step, const SaveStep& save_step) {
  // The branch is read once, and the same name serves the lane, both pushes and the record. A
  // branch such as "main" is refused before the hold is taken.
  MQ_ASSIGN_OR_RETURN(const std::string branch, git::worktree::current_branch(root));
  const auto lane = lane_of(branch);
  if (!lane) return std::unexpected(CoreError::close_branch_without_lane(branch));
  // The callback receives the Held value that the staging, commit and push calls need, so those
  // steps can run only inside it.
  return git::write::holding(root, [&](const git::write::Held& held) {
    return held_chain(held, branch, thread_id, task_id, engine, record_path, engine_steps, proposal_step, save_step,
                      *lane);
  });
}

std::expected<TaskClose, CoreError> task_close(const std::filesystem::path& root, const std::string& thread_id,
                                               const std::string& task_id) {
  MQ_ASSIGN_OR_RETURN(const auto record, engines::read(thread_id));
  // Must come before the last line, which dereferences both the record and its path; a record that
  // passes has both.
  MQ_TRY(usable(record));
  MQ_ASSIGN_OR_RETURN(const auto record_path, record_path_for(thread_id, task_id));
  return chain(root, thread_id, task_id, *record, record_path, recorded_engine_steps(*record->path, task_id),
               git::write::pr_create_held, save_record);
}

}  // namespace mq::governance::close
