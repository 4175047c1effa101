// Chains for tasks of the general task list that a development realises: the task's subject (the
// development's governance thread and its roots), what the governance model declares about the
// identifier, the refusals that keep a chain out of the governance repository and out of another
// repository, the preview of where a chain would run, its start, and the development's thread for
// the role that writes the governed repository.
//
// Nothing here keeps state: every call reads the task list, the catalog, the threads and the model
// again. Any thread may call; each blocks while git, the engine and the runner answer.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "developments/model.h"
#include "governance/launch/report.h"
#include "governance/model/model.h"
#include "runs/chain.h"
#include "runs/registry.h"
#include "runs/subjects.h"
#include "threads/model.h"
#include "util/core_error.h"

namespace mq::lib {
class App;
}  // namespace mq::lib
namespace mq::governance {
class Cache;
}  // namespace mq::governance
namespace mq::threads::registry {
class ThreadRegistry;
}  // namespace mq::threads::registry

namespace mq::runs {

struct TaskSubject {
  threads::model::Thread thread;  // the development's governance thread
  std::vector<developments::model::Development> developments;
  std::vector<threads::model::Root> roots;
  std::filesystem::path governance;
  std::string governed;  // the governed root's repository
};

struct ThreadOfTask {
  std::string thread_id;
  std::vector<governance::launch::RoleSet> sets;
};

// taskNotRealized, taskDevelopmentMissing, rootMissing (no governance root), the launch plan's
// errors, governanceThreadMissing, governanceThreadAmbiguous.
[[nodiscard]] std::expected<ThreadOfTask, CoreError> thread_of_task_with_sets(
    const std::filesystem::path& task_list, const std::vector<developments::model::Development>& developments,
    std::uint64_t task_id);

// The above, then the thread's roots, the governance root and the one governed root.
[[nodiscard]] std::expected<TaskSubject, CoreError> task_subject(const threads::registry::ThreadRegistry& registry,
                                                                 std::uint64_t task_id);

// Where the model comes from: the governance cache, or the engine itself.
using ModelSource = std::function<std::expected<std::optional<governance::model::GovernanceModel>, CoreError>(
    const std::filesystem::path& root)>;

// Never fails: an unreadable model, or an identifier two tasks declare, gives the empty value
// (warned).
[[nodiscard]] DeclaredByModel declared_by_model(const std::filesystem::path& root, const std::string& identifier,
                                                const ModelSource& source);
[[nodiscard]] DeclaredByModel declared_in(const governance::model::GovernanceModel& model,
                                          const std::string& identifier);

// chainTaskOutsideGovernedRoot, chainTaskInOtherRepository.
[[nodiscard]] std::expected<void, CoreError> refuse_what_the_model_places_elsewhere(
    const DeclaredByModel& declared, const std::filesystem::path& governance, const std::filesystem::path& governed);

// Runs three callables on three threads started in the order a, b, c and joined in that order.
// An exception leaving one of them gives that slot's fallback value.
template <class A, class B, class C>
[[nodiscard]] std::tuple<A, B, C> at_once(std::function<A()> a, A a_fallback, std::function<B()> b, B b_fallback,
                                          std::function<C()> c, C c_fallback) {
  auto run = [](auto& slot, const auto& job) {
    try {
      slot = job();
    } catch (...) {
      // The fallback already sits in the slot.
    }
  };
  std::tuple<A, B, C> out{std::move(a_fallback), std::move(b_fallback), std::move(c_fallback)};
  std::thread ta([&] { run(std::get<0>(out), a); });
  std::thread tb([&] { run(std::get<1>(out), b); });
  std::thread tc([&] { run(std::get<2>(out), c); });
  ta.join();
  tb.join();
  tc.join();
  return out;
}

// The preview of a task's chain, for the confirmation dialog.
struct ChainTarget {
  std::string repo;
  std::string worktree;
  std::string thread_id;
  chain::Resumption resumption = chain::Resumption::fresh;
  chain::Instructions instructions;
  std::optional<std::string> merge_into;
  std::optional<chain::PreviousRun> previous_run;
  std::optional<chain::GovernanceBehind> governance_behind;
  std::optional<std::string> recorded_profile;
};
// Keys in order; absent optional keys are left out, a missing degradation is null.
void to_json(nlohmann::ordered_json& json, const ChainTarget& target);

// The run registry tells whether the worktree's last chain run, approved, failed to be brought
// home.
[[nodiscard]] std::expected<ChainTarget, CoreError> task_chain_target(const threads::registry::ThreadRegistry& registry,
                                                                      governance::Cache& cache,
                                                                      registry::RunRegistry& runs,
                                                                      std::uint64_t task_id,
                                                                      const std::string& identifier);

struct TaskChainRequest {
  std::uint64_t task_id = 0;
  std::string identifier;
  std::optional<std::string> profile;
  bool rerun_approved = false;
};
[[nodiscard]] std::expected<registry::RunState, CoreError> task_chain_start(
    const lib::App& app, std::shared_ptr<registry::RunRegistry> runs, const threads::registry::ThreadRegistry& threads,
    const std::shared_ptr<registry::TaskLaunches>& launches, const TaskChainRequest& request);

// The development's thread for the role that writes the governed repository.
// developmentRoleTaken {thread} when it already has one; nothing is created then.
[[nodiscard]] std::expected<threads::model::Thread, CoreError> task_development_thread(
    threads::registry::ThreadRegistry& threads, const std::shared_ptr<registry::TaskLaunches>& launches,
    std::uint64_t task_id, const std::string& identifier);

}  // namespace mq::runs
