// Publication and proposal chains, and the streamed git runs they show live.
#include "git/chains.h"

#include "git/probes.h"
#include "git/refs.h"
#include "git/text.h"
#include "git/write.h"

#include <fmt/format.h>

namespace mq::git::write {
namespace {

// Counted in raw bytes before decoding. A chunk of 20000 bytes reaches the callback as blocks of
// 8192, 8192 and 3616.
constexpr std::size_t block_size = 8192;

ChainEvent started(std::string step, std::string command_line) {
  return ChainEvent{.kind = ChainEvent::Kind::started, .step = std::move(step),
                    .command_line = std::move(command_line)};
}

ChainEvent ended(std::string step, std::optional<int> code) {
  return ChainEvent{.kind = ChainEvent::Kind::ended, .step = std::move(step), .exit_code = code};
}

// A skipped step is one Ended event with no Started before it and no exit code, so a listener must
// not wait for pairs.
ChainEvent skipped(std::string step, std::string note) {
  return ChainEvent{.kind = ChainEvent::Kind::ended, .step = std::move(step),
                    .note = std::move(note), .skipped = true};
}

// A step that ran and ended badly is an ordinary value, not an error. Callers therefore have to
// look at `completed` even when the expected holds a value.
ChainOutcome failed(std::string step) {
  return ChainOutcome{.commit = std::nullopt, .failed_step = std::move(step), .completed = false};
}

ChainEvent output(std::string text) { return ChainEvent{.kind = ChainEvent::Kind::output, .text = std::move(text)}; }

// Streams a command as `run_gesture_emitting` says; `standard_output`, when given, also receives
// the program's standard output whole, apart from its standard error.
std::expected<int, CoreError> emitting(worktree::Command command, std::string_view step,
                                       const std::function<void(std::string_view)>& on_text,
                                       std::string* standard_output) {
  worktree::without_prompts(command);
  // The process runner reads both pipes together and hands over each chunk as it arrives, on
  // this thread; chunks are cut to the block size the window expects.
  auto termination = util::process::run_streaming(
      command, [&](util::process::Stream stream, std::string_view chunk) {
        // The copy takes the raw chunk before the loop below consumes it. The caller decodes the
        // joined text once, so block edges cannot split a character in it.
        if (standard_output && stream == util::process::Stream::out) standard_output->append(chunk);
        while (!chunk.empty()) {
          // substr stops at the end of the chunk, so the last block is simply shorter, and
          // removing exactly its size ends the loop. A character that straddles two blocks is
          // decoded in two parts.
          const std::string_view block = chunk.substr(0, block_size);
          on_text(text::decode(block));
          chunk.remove_prefix(block.size());
        }
      });
  if (!termination) return std::unexpected(worktree::start_failure("git", step, termination.error()));
  return termination->exit_code.value_or(-1);
}

// One streamed git run after its Started: its output, and its exit code.
std::expected<int, CoreError> streamed_run(const std::filesystem::path& root, worktree::Args args,
                                           std::string_view step_text,
                                           const std::function<void(const ChainEvent&)>& on_event,
                                           std::string* standard_output = nullptr) {
  // The step's arguments go behind whatever worktree::git already placed in the command, which
  // keeps them after those leading ones.
  worktree::Command command = worktree::git(root);
  command.args.insert(command.args.end(), args.begin(), args.end());
  return emitting(std::move(command), step_text,
                  [&](std::string_view text) { on_event(output(std::string(text))); }, standard_output);
}

// One streamed step: Started, its output, Ended with the code.
std::expected<int, CoreError> streamed_step(const std::filesystem::path& root,
                                            const std::string& step, const std::string& shown,
                                            worktree::Args args, std::string_view step_text,
                                            const std::function<void(const ChainEvent&)>& on_event) {
  // Started goes out before the process exists. When git cannot be started, the next line returns
  // the error and no Ended follows.
  on_event(started(step, shown));
  MQ_ASSIGN_OR_RETURN(const int code, streamed_run(root, std::move(args), step_text, on_event));
  on_event(ended(step, code));
  return code;
}

}  // namespace

std::expected<int, CoreError> run_gesture_emitting(
    worktree::Command command, std::string_view step,
    const std::function<void(std::string_view)>& on_text) {
  return emitting(std::move(command), step, on_text, nullptr);
}

std::expected<ChainOutcome, CoreError> publish_chain(
    const std::filesystem::path& root, const std::optional<std::string>& message,
    bool stage_everything, const std::string& branch,
    const std::function<void(const ChainEvent&)>& on_event) {
  // The steps run inside a single holding call, from staging to reading the commit. The lambda
  // ends in one of three ways: a completed outcome, an outcome naming the failed step, or an
  // error.
  return holding(root, [&](const Held&) -> std::expected<ChainOutcome, CoreError> {
    if (stage_everything) {
      MQ_ASSIGN_OR_RETURN(const int code, streamed_step(root, "stage", "git add -A", {"add", "-A"},
                                                        "staging everything", on_event));
      if (code != 0) return failed("stage");
    } else {
      on_event(skipped("stage", "nothing to stage"));
    }

    // This diff exits with 0 when the index equals HEAD. Changes staged before the call are thus
    // committed even without stage_everything, and another exit code, a failing diff included,
    // leads to the commit, which then decides.
    if (exits_zero(root, {"diff", "--cached", "--quiet"})) {
      on_event(skipped("commit", "nothing staged to commit"));
    } else {
      // Asked for only when there is something to commit, so a run that just pushes needs no
      // message. Staging has already happened by now and is not undone.
      if (!message || text::trim(*message).empty()) return std::unexpected(CoreError::empty_message());
      // The message travels as one argument without a shell. The line shown leaves it unquoted and
      // is meant for reading.
      MQ_ASSIGN_OR_RETURN(const int code,
                          streamed_step(root, "commit", "git commit -m " + *message,
                                        {"commit", "-m", *message}, "committing", on_event));
      if (code != 0) return failed("commit");
    }

    MQ_TRY(refs::checked_branch(branch));
    BranchPush push = branch_push(root, branch);
    on_event(started("push", push.shown));
    // The push does not use streamed_step, because that would send Ended with git's 0 before
    // check_pushed has judged the result. The report gathers standard output alone, where git
    // writes what --porcelain asks for.
    std::string report;
    MQ_ASSIGN_OR_RETURN(const int code, streamed_run(root, std::move(push.args), "pushing", on_event, &report));
    if (code != 0) {
      on_event(ended("push", code));
      return failed("push");
    }
    // git's status 0 also ends a push its configuration sent nowhere; the step fails without a code
    // of its own, with the reason both in the output and on the step.
    if (auto checked = check_pushed(root, branch, "pushing", text::decode(report)); !checked) {
      const std::string reason = checked.error().to_string();
      on_event(output(reason + "\n"));
      on_event(ChainEvent{.kind = ChainEvent::Kind::ended, .step = "push", .note = reason});
      return failed("push");
    }
    on_event(ended("push", code));

    // Read after the push, so the commit is also filled in when this run made none. A failure here
    // is returned as an error although the push has already landed.
    MQ_ASSIGN_OR_RETURN(const std::string head, worktree::run_read(root, {"rev-parse", "HEAD"},
                                                                   "reading the published commit"));
    return ChainOutcome{.commit = std::string(text::trim(head)), .failed_step = std::nullopt,
                        .completed = true};
  });
}

std::expected<std::string, CoreError> publish_and_propose(
    const std::filesystem::path& root, const std::string& branch,
    const std::optional<std::string>& base, const std::optional<Proposal>& proposal) {
  // Checked before the push, so a blank title leaves the remote untouched. No proposal at all is
  // fine: gh then fills in the text from the commits.
  if (proposal && text::trim(proposal->title).empty()) {
    return std::unexpected(CoreError::proposal_title_empty());
  }
  MQ_TRY(refs::checked_branch(branch));
  return holding(root, [&](const Held& held) -> std::expected<std::string, CoreError> {
    // A failed push returns here, before gh is started, so no pull request is asked for a branch
    // that did not arrive.
    MQ_TRY(push_branch_held(held, branch, "pushing the development's branch"));
    worktree::Args args = {"pr", "create"};
    if (base) args.insert(args.end(), {"--base", *base});
    // With --head given, gh skips its own offer to push or fork; the push above has done that
    // work.
    args.insert(args.end(), {"--head", branch});
    if (proposal) {
      args.insert(args.end(), {"--title", proposal->title, "--body", proposal->body});
    } else {
      args.push_back("--fill");
    }
    return run_gesture_held_saying(held, gh_gesture(root, args, "creating the pull request"));
  });
}

}  // namespace mq::git::write
