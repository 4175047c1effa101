// One more role thread for a launched development, after the fact.
#include "developments/launch.h"

#include <fmt/format.h>

#include "catalog/catalog.h"
#include "developments/derived.h"
#include "governance/launch/plan.h"
#include "util/result.h"

namespace mq::developments::launch {

// Adds a thread for one role to an existing development, in steps whose order decides what a
// failure leaves behind. The thread is created first, because its id goes into the record; the
// record is then written with the new entry, and a failure there takes the thread out of the
// registry again. Only then is the engine asked for the plan and the instructions, and a second
// write adds the instructions path to the entry. Failures in this later part come back with the
// thread's id.
std::expected<AddedRoleThread, CoreError> add_role_thread(threads::registry::ThreadRegistry& registry,
                                                          const RoleThreadAddition& addition) {
  const auto& development = addition.development;
  MQ_ASSIGN_OR_RETURN(auto thread,
                      registry.create_role_thread(
                          addition.threads_dir,
                          threads::registry::RoleThreadRequest{
                              .name = role_thread_name(addition.display, addition.role, development.name),
                              .description = addition.description,
                              .agent_profile_id = addition.agent_profile_id,
                              .development_id = development.id,
                              .spec_level = std::nullopt,
                          }));
  model::Development record = development;
  if (!record.threads) record.threads.emplace();
  record.threads->push_back(model::DevelopmentThread{thread.id, addition.role, std::nullopt});
  if (auto stored = mq::catalog::write(addition.developments_dir, record.id, record); !stored) {
    // When the thread is forgotten, the caller gets the plain write error. When that fails too,
    // the error carries both failures and names the thread left behind.
    auto forgotten = registry.forget_record(addition.threads_dir, thread.id);
    if (forgotten) return std::unexpected(std::move(stored.error()));
    return std::unexpected(CoreError::rollback_incomplete(
        std::move(stored.error()), {fmt::format("el registro del hilo «{}» ({}): {}", addition.role, thread.id,
                                                forgotten.error().to_string())}));
  }

  // From here on the thread and its entry stay; what fails is only its instructions.
  const auto unwritable = [&thread](const CoreError& error) {
    return std::unexpected(CoreError::thread_instructions_unwritable(thread.id, error.to_string()));
  };
  const std::string set_id = record.set_id.value_or("");
  auto report = governance::launch::plan_raw(addition.governance_root, {.set = set_id});
  if (!report) return unwritable(report.error());
  // The report has two layers: the call itself can fail, or it can succeed with nothing in it,
  // which is how an ungoverned root shows.
  if (!*report) return unwritable(governance::launch::not_governed(addition.governance_root));
  const auto& plan = (*report)->plan;
  const auto pairs = plan ? worktree_pairs(plan->roots, record.roots.value_or(std::vector<model::DevelopmentRoot>{}))
                          : governance::launch::Pairs{};
  auto instructions = governance::launch::instructions({.root = addition.governance_root,
                                                        .role_set_id = set_id,
                                                        .threads = {{addition.role, thread.id}},
                                                        .worktrees = pairs});
  if (!instructions) return unwritable(instructions.error());
  const auto path = governance::launch::instructions_of(*instructions, thread.id);
  // No file for this thread is not an error: the record goes back as first written, with the
  // problems the engine reported.
  if (!path) return AddedRoleThread{std::move(thread), std::move(record), std::move(instructions->problems)};
  model::Development with_path = record;
  // `threads` holds a value here, since it was created above when missing. The match is by thread
  // id because the same role may already have another entry.
  for (auto& entry : *with_path.threads) {
    if (entry.id != thread.id) continue;
    entry.instructions = *path;
    break;
  }
  if (auto stored = mq::catalog::write(addition.developments_dir, with_path.id, with_path); !stored) {
    return unwritable(stored.error());
  }
  return AddedRoleThread{std::move(thread), std::move(with_path), std::move(instructions->problems)};
}

}  // namespace mq::developments::launch
