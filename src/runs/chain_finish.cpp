// The chain sink and the finish it runs on the session's waiter thread.
#include "runs/chain_finish.h"

#include "diagnostics/diagnostics.h"
#include "git/write.h"
#include "governance/cache.h"
#include "governance/engine/runner.h"
#include "governance/engine/task_status.h"
#include "launch/launch.h"
#include "lib/app.h"
#include "lib/event_switch.h"
#include "lib/payloads.h"
#include "runs/invocation.h"
#include "util/utf8.h"
#include "util/text.h"

namespace mq::runs {

namespace {

// Turns a session's events into run output and finishes the chain when the session exits or fails
// to launch. chain_sink sends output to say; an end first frees the launch reservation and then
// runs finish_chain. The finish publishes or merges, reports to the work source, retires the
// worktree and records the end, marking the task done before publication or after the merge,
// depending on chain.mode. The state is shared through ChainSinkState, whose delivery and launch
// reservation are each taken under their own lock. Without an app nothing is shown, but the other
// steps still run.
void say(const ChainSinkState& state, const std::string& thread_id, const std::string& text) {
  if (state.app == nullptr) return;
  lib::events::run_if_on([&] { emit_output(*state.app, state.ordinal, text, commands::RunKind::vzk, thread_id); });
}

// The engine marks the task done; what it wrote is committed in the governance root (and travels
// with the publication of an approved chain).
void mark_done(ChainSinkState& state, const std::string& thread_id, const std::string& identifier) {
  const auto& root = state.chain->governance;
  if (!launch::exists("quillaret")) {
    say(state, thread_id, crlf("quillaret task-status: not installed, so the task was left as it was"));
    return;
  }
  const auto status = governance::engine::task_status_json_via(governance::engine::engine_command(), root, identifier);
  say(state, thread_id, crlf(status.transcript));
  // The engine's transcript is already in the output, so a failure needs no further line; cache
  // and repository are left alone.
  if (status.code != 0) return;
  const std::string shown = util::utf8::decode_lossy(root.native());
  // Dropped before the event goes out, so that a listener reading again on governance_changed does
  // not get the old cached state.
  if (state.cache) state.cache->invalidate(root);
  if (state.app != nullptr) {
    lib::events::run_if_on([&] {
      if (auto failed = state.app->emit("governance_changed", lib::GovernanceChangedPayload{.root = shown})) {
        diagnostics::warned("[chain] governance_changed could not be emitted: " + *failed);
      }
    });
  }
  // Nothing is staged unless the engine says outright that it changed something.
  if (status.changed != true) return;
  std::string text;
  if (!status.file || status.file->empty()) {
    text = "the engine says it wrote and did not name the file, so nothing was staged";
  } else {
    // The labels are only text for the output; the calls beside them do the work. For a task "T-1"
    // the commit message reads "gov: T-1 -> done  [T-1]".
    const std::string add_label = "git add -- " + *status.file;
    if (auto added = git::write::add(root, *status.file); !added) {
      text = add_label + "\n" + added.error().to_string();
    } else {
      const std::string message = "gov: " + identifier + " -> done  [" + identifier + "]";
      const std::string commit_label = "git commit -m " + message;
      // A failed commit does not undo the staging, so the output names the file that is still
      // staged.
      if (auto committed = git::write::commit(root, message); !committed) {
        text = add_label + "\n" + commit_label + "\n" + committed.error().to_string() + "\n" + *status.file +
               " stayed staged";
      } else {
        text = add_label + "\n" + commit_label;
      }
    }
  }
  say(state, thread_id, crlf(text));
}

// Hands the result to the work source and drops the delivery, which stops the renewal.
void deliver(ChainSinkState& state, std::optional<std::int32_t> code) {
  std::optional<Delivery> taken;
  {
    // Moved out under the lock so that the report to the work source runs without holding it. A
    // second call finds no delivery and returns, so the result is handed over at most once.
    auto guard = state.delivery_lock.lock();
    if (!guard || !state.delivery) return;
    taken.emplace(std::move(*state.delivery));
    // Moving from the value leaves the optional engaged, so it has to be emptied explicitly. The
    // renewal now belongs to the local copy and lasts until this function returns, after the
    // report.
    state.delivery.reset();
  }
  worker::port::Outcome outcome{.produced = {},
                                .findings = {},
                                .delivery_key = taken->delivery_key,
                                .facts = worker::port::RunFacts{.state = chain::terminal_state(code)}};
  if (auto delivered = taken->source->deliver(taken->lease_id, std::move(outcome)); !delivered) {
    diagnostics::warned("[worker] the report of this run could not be written: " + delivered.error().to_string());
  }
}

}  // namespace

std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The "\r" of a pair is dropped here because the "\n" after it brings its own; otherwise
    // "a\r\nb" would become "a\r\r\nb". A lone "\r" is kept. "a\nb" gives "a\r\nb\r\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  out += "\r\n";
  return out;
}

pty::session::SessionSink chain_sink(std::shared_ptr<ChainSinkState> state) {
  return [state = std::move(state)](pty::session::SessionEvent event) {
    if (const auto* output = std::get_if<pty::session::Output>(&event)) {
      say(*state, output->id, output->text);
      return;
    }
    auto ended = [&](const std::string& id, std::optional<std::int32_t> code) {
      // Freed before the finish, whose pushes or merge can take a while, so the task is not held
      // reserved meanwhile.
      release_launch(*state);
      finish_chain(*state, id, code);
    };
    if (const auto* exit = std::get_if<pty::session::Exit>(&event)) ended(exit->id, exit->code);
    if (const auto* failed = std::get_if<pty::session::LaunchFailed>(&event)) ended(failed->id, failed->code);
  };
}

void release_launch(ChainSinkState& state) {
  auto guard = state.launch_lock.lock();
  if (!guard) {
    diagnostics::warned("[chain] the task's launch reservation could not be released early");
    return;
  }
  state.task_launch.reset();
}

void finish_chain(ChainSinkState& state, const std::string& thread_id, std::optional<std::int32_t> code) {
  const auto& chain = *state.chain;
  const bool approved_task = code == 0 && state.identifier;
  // Without a development the done commit travels with the publication, so it is made first. With
  // one, the work reaches home only through the merge: a task marked done before a refused merge
  // would count as finished while its work sits on an unmerged branch.
  if (approved_task && !chain.mode) mark_done(state, thread_id, *state.identifier);
  const auto outcome = chain::outcome(code, chain);
  // A refused merge also reports step 4, so the code must be checked as well. A chain without a
  // development satisfies this too once its proposal succeeded, which is why the uses below also
  // test chain.mode.
  const bool merged = outcome.step == 4 && outcome.code == 0;
  if (approved_task && chain.mode && merged) mark_done(state, thread_id, *state.identifier);
  // The work source gets the runner's own code, while the registry and the exit event get the
  // outcome's. After a refused merge it is told approved, and the run is recorded with no code at
  // step 4.
  deliver(state, code);
  if (outcome.message) say(state, thread_id, *outcome.message);
  if (approved_task && chain.mode && !merged) {
    say(state, thread_id,
        crlf("quillaret task-status: not run, since the work did not reach the development's branch, so the task was "
             "left as it was"));
  }
  if (merged && state.identifier && chain.mode) {
    for (const auto& line : proposal_lines(chain, *state.identifier)) say(state, thread_id, crlf(line));
  }
  // Comes after publishing, merging and proposing, which still need the worktree or its branch.
  // Leftovers are only logged and do not change the outcome.
  for (const auto& leftover : chain::Chain::retire(chain)) {
    diagnostics::warned("[chain] the run's worktree was not fully retired: " + util::text::escaped_for_log(leftover.text));
  }
  // Recorded before it is announced, so that whoever looks the run up on the exit event finds it
  // ended.
  state.registry->finished(state.ordinal, outcome.code, outcome.step);
  if (state.app == nullptr) return;
  lib::events::run_if_on([&] {
    emit_exit(*state.app, RunExitPayload{.ordinal = state.ordinal,
                                         .thread_id = thread_id,
                                         .kind = commands::RunKind::vzk,
                                         .code = outcome.code,
                                         .step = outcome.step});
  });
}

}  // namespace mq::runs
