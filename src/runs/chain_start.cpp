// Chain start: from the runner's plan to a running chain handed over to its sink.
#include "runs/chain_start.h"

#include "diagnostics/diagnostics.h"
#include "git/probes.h"
#include "governance/cache.h"
#include "lib/app.h"
#include "runs/chain_finish.h"
#include "tasks/store.h"
#include "util/result.h"
#include "worker/source_for.h"
#include "util/text.h"

namespace mq::runs {
namespace {

using worker::port::WorkSource;

// The lease given back after a failed start; the failure is only warned about.
CoreError release(WorkSource& source, const std::string& lease_id, CoreError error) {
  if (auto released = source.release(lease_id, worker::port::ReleaseReason::requested); !released) {
    diagnostics::warned("[worker] the lease could not be released after a failed start: " +
                        released.error().to_string());
  }
  return error;
}

std::optional<std::string> identifier_of(const Subject& subject) {
  if (!subject.task) return std::nullopt;
  return subject.task->identifier;
}

// The claim's answer as a held claim, or the error that ends the start (nothing was taken).
std::expected<worker::port::Claim, CoreError> claimed(WorkSource& source, const std::filesystem::path& worktree) {
  // No work and work already in flight both become errors, so the `std::get` at the end is reached
  // with neither of them in the answer.
  MQ_ASSIGN_OR_RETURN(auto answer, source.claim());
  if (std::holds_alternative<worker::port::NoWork>(answer)) {
    return std::unexpected(CoreError::chain_worktree_unavailable(worktree.string(), "there is no work to claim"));
  }
  if (const auto* in_flight = std::get_if<worker::port::InFlight>(&answer)) {
    return std::unexpected(CoreError::chain_worktree_unavailable(
        worktree.string(),
        "this repository already has work in flight: '" + in_flight->task_id + "'. Finish it or release it."));
  }
  return std::get<worker::port::Claimed>(std::move(answer)).claim;
}

}  // namespace

std::expected<std::shared_ptr<WorkSource>, CoreError> chain_source(const std::filesystem::path& root,
                                                                   const std::filesystem::path& repository,
                                                                   const std::filesystem::path& worktree,
                                                                   const worker::git::Work& work) {
  MQ_ASSIGN_OR_RETURN(auto source, worker::select::source_for(root, repository, worktree, work));
  return std::make_shared<worker::select::Source>(std::move(source));
}

std::expected<void, CoreError> refuse_an_unusable_branch(const std::filesystem::path& repository,
                                                         const std::filesystem::path& worktree,
                                                         const std::string& branch) {
  // The dash test comes first and short-circuits, so a name that reads as an option is not passed
  // to the git probe.
  if (branch.starts_with('-') || git::worktree::valid_branch_name(repository, branch) == false) {
    return std::unexpected(
        CoreError::chain_worktree_unavailable(worktree.string(), "'" + branch + "' is not a branch name git accepts"));
  }
  return {};
}

std::expected<void, CoreError> refuse_an_unacknowledged_approval(const std::optional<chain::PreviousRun>& previous,
                                                                 bool rerun_approved) {
  if (previous && previous->outcome == "APPROVED" && !rerun_approved) {
    return std::unexpected(CoreError::vzk_previous_run_approved());
  }
  return {};
}

CoreError nothing_to_retire(registry::RunRegistry& registry, std::uint64_t ordinal, CoreError error) {
  // Used for failures before a chain object exists: there is no worktree to retire, so the ordinal
  // alone is released.
  registry.release(ordinal);
  return error;
}

CoreError abandon_chain(registry::RunRegistry& registry, const chain::Chain& chain, std::uint64_t ordinal,
                        CoreError error) {
  // The worktree is retired while the ordinal is still held. What could not be removed is logged
  // and does not replace the error that ended the start.
  for (const auto& leftover : chain::Chain::retire(chain)) {
    diagnostics::warned("[chain] the run's worktree was not fully retired: " + util::text::escaped_for_log(leftover.text));
  }
  registry.release(ordinal);
  return error;
}

// Checks that take nothing come first, then the claim, the ordinal, the renewal, the worktree, the
// documents and the process. The undo steps build on one another: `give_back` returns the lease,
// `unreserve` frees the ordinal before that, `abandon` also retires the worktree, and `take_back`
// drops the delivery first. A new step that can fail must return through the undo of the stage it
// stands in, or what was taken stays taken.
std::expected<registry::RunState, CoreError> start_chain(ChainStart request) {
  using chain::Resumption;
  const auto& plan = request.plan;
  if (!plan.exe) return std::unexpected(CoreError::vzk_exe_undeclared());
  if (plan.exe_missing) return std::unexpected(CoreError::vzk_exe_missing(*plan.exe));
  MQ_ASSIGN_OR_RETURN(const auto governance, governance_root(request.roots));
  if (!request.repository || request.repository->empty()) {
    return std::unexpected(
        CoreError::chain_worktree_unavailable("", "no governed repository was named for the chain to run in"));
  }
  const std::filesystem::path repository = *request.repository;
  const auto identifier = identifier_of(request.subject);
  // The branch name decides the worktree's path and is what `resumption` looks for later, so a
  // task's chain is found by its identifier and not by the thread that starts it.
  const std::string branch =
      identifier ? chain::branch_for_identifier(*identifier) : chain::branch_for(request.thread_id);
  MQ_ASSIGN_OR_RETURN(const auto worktree, chain::worktree_for(governance, repository, branch));
  MQ_TRY(refuse_an_unusable_branch(repository, worktree, branch));

  worker::git::Work work{.task = branch, .statement = "", .worktree = worktree, .spec = std::nullopt};
  if (request.subject.task) work.spec = request.subject.task->declared.spec;
  MQ_ASSIGN_OR_RETURN(const auto source, request.source_for(governance, repository, worktree, work));
  MQ_ASSIGN_OR_RETURN(const auto claim, claimed(*source, worktree));
  // A reference into `claim`, which lives to the end of the function; the undo steps below rely on
  // that.
  const std::string& lease_id = claim.lease.id;
  // Declared before `give_back` so that the undo can stop it. It stays empty until the ordinal is
  // reserved, and resetting an empty optional does nothing.
  std::optional<worker::renewal::Renewal> renewal;
  // The renewal stops before the lease goes back.
  auto give_back = [&](CoreError error) {
    renewal.reset();
    return std::unexpected(release(*source, lease_id, std::move(error)));
  };

  const std::string started_at = tasks::now_iso8601();
  auto reserved = request.registry->reserve(request.thread_id, commands::RunKind::vzk, worktree, started_at, identifier);
  if (!reserved) return give_back(std::move(reserved).error());
  const std::uint64_t ordinal = *reserved;
  auto unreserve = [&](CoreError error) {
    return give_back(nothing_to_retire(*request.registry, ordinal, std::move(error)));
  };

  // Renewal starts before the worktree is prepared, so the lease is kept alive during that work.
  renewal.emplace(worker::renewal::Renewal::start(source, lease_id, request.renew_every));
  const auto mode = chain::mode_for(request.thread, request.developments, repository);
  auto resumption = chain::resumption(repository, worktree, branch, mode);
  if (!resumption) return unreserve(std::move(resumption).error());
  // The judgement may differ from what was found on disk: a record with the outcome APPROVED turns
  // `resume` into a new run. The code below therefore reads `judgement.resumption`.
  const auto judgement = chain::judged(*resumption, worktree, *plan.exe);
  if (auto refused = refuse_an_unacknowledged_approval(judgement.previous, request.rerun_approved); !refused) {
    return unreserve(std::move(refused).error());
  }

  // Resuming is settled before the profile check, so it needs no chosen profile. The check stands
  // before `start`, so a missing profile creates no worktree. A fresh chain makes its worktree; a
  // restart or a new run adopts the one already there.
  auto made = [&]() -> std::expected<chain::Chain, CoreError> {
    if (judgement.resumption == Resumption::resume) return chain::Chain::adopt(repository, worktree, branch, governance, mode);
    if (!plan.profile) return std::unexpected(CoreError::profile_not_chosen());
    if (judgement.resumption == Resumption::fresh) return chain::Chain::start(repository, worktree, branch, governance, mode);
    return chain::Chain::adopt(repository, worktree, branch, governance, mode);
  }();
  // No chain came out of the step above, so there is none to retire and `unreserve` is enough.
  if (!made) return unreserve(std::move(made).error());
  const auto chain = std::make_shared<const chain::Chain>(std::move(*made));
  auto abandon = [&](CoreError error) {
    return give_back(abandon_chain(*request.registry, *chain, ordinal, std::move(error)));
  };

  // A failed refresh does not end the start; the renewal started above goes on.
  if (auto renewed = source->renew(lease_id); !renewed) {
    diagnostics::warned("[worker] the lease heartbeat could not be refreshed: " + renewed.error().to_string());
  }
  const bool resuming = judgement.resumption == Resumption::resume;
  // A resumed run keeps the task text it already has. Otherwise the requirement is written before
  // the runner starts, and a subject without one writes nothing.
  if (!resuming) {
    if (const auto text = request.subject.requirement(request.thread, request.developments)) {
      if (auto written = write_task(plan.subject, *text); !written) return abandon(std::move(written).error());
    }
  }
  auto files = frozen_spec_paths(claim);
  for (auto& file : chain::context(governance)) files.push_back(std::move(file));
  const auto documents = chain::instructions(governance, true, false, request.thread_id, identifier);

  // A thread's chain resumes with the profile its record names.
  const auto profile = resuming && !identifier ? std::nullopt : plan.profile;
  const auto invocation =
      vzk_spec(*plan.exe, resuming, worktree, plan.subject, files, profile).instructing(documents.list);

  auto state = std::make_shared<ChainSinkState>();
  state->app = request.app;
  state->registry = request.registry;
  if (request.app != nullptr) state->cache = request.app->shared<governance::Cache>();
  state->chain = chain;
  state->ordinal = ordinal;
  state->identifier = identifier;
  state->delivery.emplace(Delivery{.lease_id = lease_id, .delivery_key = claim.delivery_key, .renewal = std::nullopt,
                                   .source = source});
  state->delivery->renewal.emplace(std::move(*renewal));
  // Moving out of an optional leaves it engaged, so it is emptied by hand. The delivery now owns
  // the renewal, and `give_back` finds nothing left to stop.
  renewal.reset();
  if (request.task_launch) state->task_launch.emplace(std::move(*request.task_launch));
  request.task_launch.reset();

  // A start that fails from here takes the delivery back first, so that a finish reported by a
  // process already ending neither delivers nor renews the lease given back below.
  auto take_back = [&](CoreError error) {
    // Resetting the delivery also destroys the renewal inside it, so renewing ends before
    // `abandon` returns the lease.
    if (auto guard = state->delivery_lock.lock()) state->delivery.reset();
    return abandon(std::move(error));
  };
  // The sink's state is filled in before this call, because the process can report as soon as it
  // runs, even before it is attached below.
  auto session = spawn(request.thread_id, invocation, worktree, request.size, chain_sink(state));
  if (!session) return take_back(std::move(session).error());
  if (auto attached = request.registry->attach(ordinal, std::move(*session)); !attached) {
    return take_back(std::move(attached).error());
  }
  // The reported root is the chain's worktree, not the governed repository, and `started_at` is
  // the value given to the reservation, so the two agree.
  return registry::RunState{.ordinal = ordinal,
                            .thread_id = request.thread_id,
                            .kind = commands::RunKind::vzk,
                            .root = worktree.string(),
                            .identifier = identifier,
                            .started_at = started_at,
                            .exit = registry::Exit::running()};
}

}  // namespace mq::runs
