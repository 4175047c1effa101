// The three task-chain commands' bodies: the preview, the start and the development's thread.
#include "runs/task_chains.h"

#include "developments/catalog.h"
#include "developments/launch.h"
#include "git/path_key.h"
#include "governance/cache.h"
#include "governance/engine/model_query.h"
#include "paths/paths.h"
#include "runs/chain_roles.h"
#include "runs/chain_start.h"
#include "runs/dossier.h"
#include "runs/profiles.h"
#include "tasks/lookups.h"
#include "tasks/store.h"
#include "threads/registry.h"
#include "util/result.h"
#include "util/utf8.h"

namespace mq::runs {
namespace {

using chain::Resumption;

// Where the chain would run and what it found there.
struct Place {
  // Worked out even when nothing exists there yet, because the preview shows it for a fresh chain
  // too.
  std::filesystem::path worktree;
  chain::Judgement judgement;
  // Filled when the final judgement is anything but resume; a resumed chain leaves it empty.
  std::optional<chain::GovernanceBehind> behind;
};

// Works in a fixed order: the worktree path comes first because the branch refusal and the
// resumption both need it, and the refusal comes before the resumption so that an identifier git
// cannot use as a branch is never looked up further. The first failing step ends the function with
// its error.
std::expected<Place, CoreError> place_of(const TaskSubject& subject, const std::string& identifier,
                                         const std::optional<chain::Mode>& mode,
                                         const std::optional<std::filesystem::path>& exe) {
  const std::filesystem::path governed = subject.governed;
  MQ_ASSIGN_OR_RETURN(auto worktree, chain::worktree_for(subject.governance, governed, identifier));
  MQ_TRY(refuse_an_unusable_branch(governed, worktree, identifier));
  MQ_ASSIGN_OR_RETURN(const auto resumption, chain::resumption(governed, worktree, identifier, mode));
  Place place{.worktree = std::move(worktree), .judgement = {.resumption = resumption}, .behind = std::nullopt};
  // The runner is asked for its own judgement when there is a chain to resume, an executable is
  // configured and the worktree holds a record. If one of these is missing, the judgement keeps
  // just the resumption found above, with no previous run and no recorded profile.
  if (resumption == Resumption::resume && exe && vzk_record(place.worktree)) {
    place.judgement = chain::judged(resumption, place.worktree, *exe);
  }
  // Tests the judgement and not the local resumption, since the call above replaces the whole
  // judgement and may have turned a resume into something else.
  if (place.judgement.resumption != Resumption::resume) place.behind = chain::governance_behind(subject.governance);
  return place;
}

// The model's name for the governed repository, else its folder's name.
std::string repository_name(governance::Cache& cache, const TaskSubject& subject) {
  // Two checks are needed: the first is false when the model could not be read, the second when
  // there is no model. Both cases end at the folder name below.
  if (const auto model = cache.model(subject.governance); model && *model) {
    for (const auto& repository : (*model)->repositories) {
      // Compared as paths through the git helper and not as strings, because the model and the
      // thread's root may spell the same folder differently.
      if (!git::worktree::same_path(repository.path, subject.governed)) continue;
      if (!repository.name.empty()) return repository.name;
      // A matching repository without a name ends the search; later entries are not tried and the
      // folder name is used.
      break;
    }
  }
  // A folder name may hold bytes that are not UTF-8, and the JSON library throws when it
  // serialises such a string. The lossy decoding keeps the preview printable.
  return util::utf8::decode_lossy(std::filesystem::path(subject.governed).filename().native());
}

// The step at which the finish of the worktree's latest chain run failed, when it ended without a
// code after its verdict (publication or proposal or merge).
std::optional<std::uint64_t> failed_finish(registry::RunRegistry& runs, const std::filesystem::path& worktree) {
  // A registry that cannot be listed counts as no failed finish, so the preview goes on without
  // this detail.
  auto listed = runs.list();
  if (!listed) return std::nullopt;
  // Points into the list above, so it must not outlive it; the function returns a copy of the
  // step.
  const registry::RunState* latest = nullptr;
  // The loop does not stop at the first match: with the list in ascending order, the last matching
  // run is the latest one.
  for (const auto& run : *listed) {  // by ordinal
    if (run.kind == commands::RunKind::vzk && git::worktree::same_path(run.root, worktree)) latest = &run;
  }
  // Each condition rules out another case: no chain run in this worktree, a run still going, a run
  // that ended with a code, and a run with no step or one before the finish. A run that ended
  // without a code at step 4 gives 4; the same run at step 2 gives nothing.
  if (latest == nullptr || !latest->exit.ended || latest->exit.code || !latest->step || *latest->step < 3) {
    return std::nullopt;
  }
  return latest->step;
}

// Asks the engine directly instead of the cache. The start and the new development thread use
// this, so what they act on does not depend on a cached model; the preview reads through the
// cache.
DeclaredByModel declared_by_the_engine(const std::filesystem::path& root, const std::string& identifier) {
  return declared_by_model(root, identifier, [](const std::filesystem::path& at) { return governance::engine::model(at); });
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const ChainTarget& target) {
  // Drops whatever the value held before, so the keys appear in the order of the assignments below
  // and no older key survives.
  json = nlohmann::ordered_json::object();
  json["repo"] = target.repo;
  json["worktree"] = target.worktree;
  json["threadId"] = target.thread_id;
  json["resumption"] = target.resumption;
  json["instructions"] = target.instructions.list;
  json["instructionsDegraded"] = target.instructions.degradation;
  // From here on a key is written when its value is present, so a reader has to treat a missing
  // key as "none" and not expect null.
  if (target.merge_into) json["mergeInto"] = *target.merge_into;
  if (target.previous_run) json["previousRun"] = *target.previous_run;
  if (target.governance_behind) json["governanceBehind"] = *target.governance_behind;
  if (target.recorded_profile) json["recordedProfile"] = *target.recorded_profile;
}

// Gathers the preview without reserving the task or starting a run. The subject is resolved first
// because the lookups that follow depend on it; the model's declaration, the instructions and the
// place are independent of each other and run side by side.
std::expected<ChainTarget, CoreError> task_chain_target(const threads::registry::ThreadRegistry& registry,
                                                        governance::Cache& cache, registry::RunRegistry& runs,
                                                        std::uint64_t task_id, const std::string& identifier) {
  MQ_ASSIGN_OR_RETURN(const auto subject, task_subject(registry, task_id));
  // Without a mode the preview has no branch to merge into, and the resumption is judged with
  // none.
  const auto mode = chain::mode_for(subject.thread, subject.developments, subject.governed);
  const auto exe = configured_vzk_exe();
  // The callables capture local variables by reference. That holds because at_once joins its three
  // threads before it returns. If one throws, its slot keeps the fallback: an empty declaration,
  // instructions marked as having no documents, or an I/O error for the place.
  auto [declared, instructions, place] = at_once<DeclaredByModel, chain::Instructions, std::expected<Place, CoreError>>(
      [&] {
        return declared_by_model(subject.governance, identifier,
                                 [&](const std::filesystem::path& root) { return cache.model(root); });
      },
      DeclaredByModel{},
      [&] { return chain::instructions(subject.governance, true, true, subject.thread.id, identifier); },
      chain::Instructions{.list = {}, .degradation = chain::Degradation::no_documents},
      [&] { return place_of(subject, identifier, mode, exe); },
      std::unexpected(CoreError::from_io("the place of the chain could not be judged")));
  // Checked before the place's error, so when both apply the user learns that the task belongs
  // elsewhere and not that its worktree could not be judged.
  MQ_TRY(refuse_what_the_model_places_elsewhere(declared, subject.governance, subject.governed));
  if (!place) return std::unexpected(std::move(place).error());
  auto previous = place->judgement.previous;
  // The registry is consulted for an approved previous run alone. Approval does not mean the work
  // was brought home, and the step tells where that failed.
  if (previous && previous->outcome == "APPROVED") previous->finish_failed_at = failed_finish(runs, place->worktree);
  return ChainTarget{.repo = repository_name(cache, subject),
                     .worktree = place->worktree.string(),
                     .thread_id = subject.thread.id,
                     .resumption = place->judgement.resumption,
                     .instructions = std::move(instructions),
                     .merge_into = mode ? std::optional<std::string>(mode->branch) : std::nullopt,
                     .previous_run = std::move(previous),
                     .governance_behind = place->behind,
                     .recorded_profile = place->judgement.recorded_profile};
}

std::expected<registry::RunState, CoreError> task_chain_start(const lib::App& app,
                                                              std::shared_ptr<registry::RunRegistry> runs,
                                                              const threads::registry::ThreadRegistry& threads,
                                                              const std::shared_ptr<registry::TaskLaunches>& launches,
                                                              const TaskChainRequest& request) {
  // Reserved before anything is read, so a refused reservation costs no lookup. The reservation is
  // later moved into the chain's start and does not end with this function on success.
  MQ_ASSIGN_OR_RETURN(auto launch, launches->reserve(request.task_id, request.identifier));
  MQ_ASSIGN_OR_RETURN(auto subject, task_subject(threads, request.task_id));
  MQ_ASSIGN_OR_RETURN(auto plan, VzkPlan::resolve(commands::RunKind::vzk, subject.thread.id, request.identifier,
                                                  request.profile, true, commands::RunMode::chain));
  MQ_ASSIGN_OR_RETURN(const auto list, tasks::app_path());
  // The list is read again here, so the task may have gone since the subject was resolved; that is
  // answered like a task that is not realised.
  const auto task = tasks::task_at(list, request.task_id);
  if (!task) return std::unexpected(CoreError::task_not_realized());
  auto declared = declared_by_the_engine(subject.governance, request.identifier);
  // Repeats the preview's refusal with a freshly read model, because a start does not rely on a
  // preview having been made.
  MQ_TRY(refuse_what_the_model_places_elsewhere(declared, subject.governance, subject.governed));
  // Copied before the thread is moved. The initialisers below run in order, so reading the id from
  // the subject there would read a thread that has already been moved from.
  const std::string thread_id = subject.thread.id;
  return start_chain(ChainStart{.app = &app,
                                .registry = std::move(runs),
                                .thread = std::move(subject.thread),
                                .developments = std::move(subject.developments),
                                .roots = std::move(subject.roots),
                                .thread_id = thread_id,
                                .repository = subject.governed,
                                .size = std::nullopt,
                                .plan = std::move(plan),
                                .subject = Subject{.task = Subject::Task{.identifier = request.identifier,
                                                                         .text = task->text,
                                                                         .description = task->description,
                                                                         .declared = std::move(declared)}},
                                .task_launch = std::move(launch),
                                .rerun_approved = request.rerun_approved});
}

// Works from the task to its governance thread, from there to the development and the role, and
// creates the new thread as the last step. Every refusal comes earlier, so a failure before that
// step leaves nothing behind.
std::expected<threads::model::Thread, CoreError> task_development_thread(
    threads::registry::ThreadRegistry& threads, const std::shared_ptr<registry::TaskLaunches>& launches,
    std::uint64_t task_id, const std::string& identifier) {
  // Held until the command ends.
  MQ_ASSIGN_OR_RETURN(const auto launch, launches->reserve(task_id, identifier));
  MQ_ASSIGN_OR_RETURN(const auto developments_dir, paths::developments_dir());
  MQ_ASSIGN_OR_RETURN(const auto catalog, developments::catalog::load_all(developments_dir));
  MQ_ASSIGN_OR_RETURN(const auto list, tasks::app_path());
  // Gives the governance thread together with the role sets, which are needed again for the role
  // and for its display.
  MQ_ASSIGN_OR_RETURN(const auto found, thread_of_task_with_sets(list, catalog.records, task_id));
  // A record without a thread list counts as one with an empty list. The list is copied into a
  // local first, because both iterators must come from the same object.
  const auto development = std::find_if(catalog.records.begin(), catalog.records.end(), [&](const auto& candidate) {
    const auto listed = candidate.threads.value_or(std::vector<developments::model::DevelopmentThread>{});
    return std::any_of(listed.begin(), listed.end(), [&](const auto& thread) { return thread.id == found.thread_id; });
  });
  if (development == catalog.records.end()) return std::unexpected(CoreError::task_not_realized());
  MQ_ASSIGN_OR_RETURN(const auto role, chain::governed_role(*development, found.sets));
  // Has to precede the creation, so that a second request for the same role is answered with the
  // existing thread instead of adding another.
  if (const auto taken = chain::thread_with_role(*development, role)) {
    return std::unexpected(CoreError::development_role_taken(*taken));
  }
  // Supplies the governance root and also the agent profile, which the new thread takes over from
  // the governance thread.
  MQ_ASSIGN_OR_RETURN(const auto tuple, tuple_of(threads, found.thread_id));
  MQ_ASSIGN_OR_RETURN(const auto governance, governance_root(tuple.roots));
  const auto task = tasks::task_at(list, task_id);
  if (!task) return std::unexpected(CoreError::task_not_realized());
  const auto declared = declared_by_the_engine(governance, identifier);
  // The new thread's description carries the identifier, the task's text and description and the
  // model's declaration, so its reader finds the whole requirement there.
  const auto requirement = requirement_body(identifier, task->text, task->description, declared);
  MQ_ASSIGN_OR_RETURN(const auto threads_dir, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(auto added, developments::launch::add_role_thread(
                                      threads, developments::launch::RoleThreadAddition{
                                                   .threads_dir = threads_dir,
                                                   .developments_dir = developments_dir,
                                                   .governance_root = governance,
                                                   .development = *development,
                                                   .role = role,
                                                   .display = chain::display_of(found.sets, role),
                                                   .agent_profile_id = tuple.thread.agent_profile_id,
                                                   .description = requirement}));
  // The explicit move is needed: a member of a local variable is not moved by a plain return and
  // would be copied.
  return std::move(added.thread);
}

}  // namespace mq::runs
