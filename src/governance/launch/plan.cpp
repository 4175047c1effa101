// The version gate, the run judge, the launch-plan call and the lanes of a root.
#include "governance/launch/plan.h"

#include <algorithm>

#include "governance/engine/failure.h"
#include "governance/engine/runner.h"
#include "util/result.h"

namespace mq::governance::launch {

namespace {
// Asks the engine for a launch plan and draws a root's lanes from it. `plan_raw` is the core:
// gate, run, exit judge, JSON reader, projection check, in that order, each able to end the call.
// `plan` turns its empty answer into an error, and `lanes_for` calls it up to twice. Since nothing
// is remembered, each `plan_raw` passes the gate anew.
constexpr std::string_view plan_projection = "launch-plan/1";
}  // namespace

std::expected<void, CoreError> ready() {
  auto found = engine::version();
  // Any failure to learn the version counts as an unavailable engine; the cause is not passed on.
  if (!found) return std::unexpected(CoreError::engine_unavailable(std::string(launch_minimum)));
  if (!engine::at_least(*found, launch_minimum)) {
    return std::unexpected(CoreError::engine_too_old(*found, std::string(launch_minimum)));
  }
  return {};
}

std::expected<std::optional<std::string>, CoreError> run(std::string_view subcommand,
                                                         const util::process::Output& finished) {
  // The code is absent after a signal. An absent code equals neither 0 nor 3, so such a run falls
  // through to the error.
  const auto code = finished.termination.exit_code;
  if (code == 0) return std::optional<std::string>(finished.out);
  if (code == 3) return std::optional<std::string>();
  return std::unexpected(engine::exited_with(subcommand, finished));
}

std::vector<std::string> plan_args(const std::filesystem::path& root, const PlanOptions& options) {
  std::vector<std::string> args = {"launch-plan", "--json", "-d", root.string()};
  // Set and id are tested for presence only, while artifact and title must also hold text: an
  // empty title adds nothing, an empty set adds "--set" and "".
  if (options.set) args.insert(args.end(), {"--set", *options.set});
  if (options.artifact && !options.artifact->empty()) args.insert(args.end(), {"--artifact", *options.artifact});
  if (options.id) args.insert(args.end(), {"--id", *options.id});
  if (options.title && !options.title->empty()) args.insert(args.end(), {"--title", *options.title});
  return args;
}

std::expected<std::optional<LaunchPlan>, CoreError> plan_raw(const std::filesystem::path& root,
                                                             const PlanOptions& options) {
  MQ_TRY(ready());
  MQ_ASSIGN_OR_RETURN(const auto output, engine::run_engine("launch-plan", plan_args(root, options)));
  MQ_ASSIGN_OR_RETURN(const auto out, run("launch-plan", output));
  if (!out) return std::optional<LaunchPlan>();
  auto report = util::json::read_text<LaunchPlan>(*out);
  if (!report) return std::unexpected(engine::unreadable("launch-plan", report.error()));
  // Reading does not judge the projection, so "launch-plan/2" with familiar keys gets this far and
  // is refused here.
  if (report->projection != plan_projection) {
    return std::unexpected(CoreError::engine_failed("`quillaret launch-plan` habla la proyección «" +
                                                    report->projection + "» y esta versión entiende «" +
                                                    std::string(plan_projection) + "»"));
  }
  return std::optional<LaunchPlan>(std::move(*report));
}

CoreError not_governed(const std::filesystem::path& root) {
  return CoreError::engine_failed(root.string() + " is not a governance repository");
}

std::expected<LaunchPlan, CoreError> plan(const std::filesystem::path& root, const PlanOptions& options) {
  MQ_ASSIGN_OR_RETURN(auto report, plan_raw(root, options));
  if (!report) return std::unexpected(not_governed(root));
  return std::move(*report);
}

// The result points into `sets`, so the caller must keep that vector alive and unchanged while
// using it; `lanes_for` does so by holding `first`.
const RoleSet* set_for_roles(const std::vector<RoleSet>& sets, const std::vector<std::string>& roles) {
  if (sets.empty()) return nullptr;
  if (roles.empty()) return &sets.front();
  const auto has_every_role = [&roles](const RoleSet& set) {
    return std::ranges::all_of(roles, [&set](const std::string& name) {
      return std::ranges::any_of(set.roles, [&name](const RoleSpec& spec) { return spec.role == name; });
    });
  };
  auto found = std::ranges::find_if(sets, has_every_role);
  return found == sets.end() ? nullptr : &*found;
}

std::expected<std::vector<RepoLane>, CoreError> lanes_for(const std::filesystem::path& root,
                                                          const std::vector<std::string>& roles) {
  MQ_ASSIGN_OR_RETURN(const auto first, plan_raw(root));
  if (!first) return std::vector<RepoLane>{};
  const RoleSet* set = set_for_roles(first->sets, roles);
  if (set == nullptr) return std::vector<RepoLane>{};
  // The first run named no set and serves only for the list of sets. The lanes come from this run,
  // which names the chosen one.
  MQ_ASSIGN_OR_RETURN(const auto second, plan_raw(root, PlanOptions{.set = set->id}));
  // The first run found the root governed, so a different answer now is an error and not an empty
  // list.
  if (!second) return std::unexpected(not_governed(root));
  std::vector<RepoLane> lanes;
  if (!second->plan) return lanes;
  // Unmatched roots are kept too, with `matched` false, so there are as many entries as planned
  // roots.
  for (const auto& planned : second->plan->roots) {
    lanes.push_back(RepoLane{planned.repository, planned.lane, planned.lane_matched});
  }
  return lanes;
}

}  // namespace mq::governance::launch
