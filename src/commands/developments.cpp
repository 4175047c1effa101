// Command handlers of developments and worktrees.
#include "commands/install.h"

#include "developments/launch.h"
#include "governance/launch/plan.h"
#include "projects/announce.h"
#include "projects/development_launch.h"
#include "projects/development_ops.h"
#include "projects/registry.h"
#include "projects/trunks.h"
#include "threads/registry.h"
#include "util/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mq::commands {
namespace {

using projects::ProjectRegistry;

lib::Result governance_lanes(lib::App&, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto root, args.required<std::string>("root"));
  MQ_ASSIGN_OR_RETURN(const auto roles, args.required<std::vector<std::string>>("roles"));
  MQ_ASSIGN_OR_RETURN(const auto lanes, governance::launch::lanes_for(root, roles));
  return governance::launch::array_json(lanes);
}

lib::Result launch_sets(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(const auto offer, projects::launch_sets(app.get<ProjectRegistry>(), project_id));
  return projects::to_json(offer);
}

lib::Result development_trunks(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto trunks,
                      projects::development_trunks(app.get<ProjectRegistry>(), project_id, development_id));
  return governance::launch::array_json(trunks);
}

lib::Result development_launch_branches(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto governance_root, args.required<std::string>("governanceRoot"));
  MQ_ASSIGN_OR_RETURN(const auto role_set_id, args.required<std::string>("roleSetId"));
  MQ_ASSIGN_OR_RETURN(const auto branches,
                      projects::development_launch_branches(app.get<ProjectRegistry>(), project_id, development_id,
                                                            governance_root, role_set_id));
  return governance::launch::array_json(branches);
}

lib::Result development_create(lib::App& app, const lib::Args& args) {
  projects::NewDevelopment request;
  MQ_ASSIGN_OR_RETURN(request.project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(request.name, args.required<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(request.description, args.required<std::string>("description"));
  MQ_ASSIGN_OR_RETURN(request.artifact, args.optional<std::string>("artifact"));
  MQ_ASSIGN_OR_RETURN(request.task, args.optional<std::uint64_t>("task"));
  MQ_ASSIGN_OR_RETURN(const auto record, projects::development_create(app.get<ProjectRegistry>(), request));
  projects::announce_projects(app, {request.project_id});
  return developments::model::to_json(record);
}

// A task, not an in-call command: it waits for the registry lock that a launch holds across its
// engine and git runs, and the window's thread must never wait on that.
lib::Result development_rename(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto name, args.required<std::string>("name"));
  MQ_ASSIGN_OR_RETURN(const auto record, projects::development_rename(app.get<ProjectRegistry>(), development_id, name));
  return developments::model::to_json(record);
}

lib::Result development_set_pieces(lib::App& app, const lib::Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto pieces, args.required<std::vector<std::string>>("pieces"));
  MQ_ASSIGN_OR_RETURN(const auto record,
                      projects::development_set_pieces(app.get<ProjectRegistry>(), development_id, pieces));
  return developments::model::to_json(record);
}

lib::Result development_propose(lib::App& app, const lib::Args& args) {
  projects::ProposalRequest request;
  MQ_ASSIGN_OR_RETURN(request.project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(request.development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(request.repository, args.required<std::string>("repository"));
  MQ_ASSIGN_OR_RETURN(request.title, args.required<std::string>("title"));
  MQ_ASSIGN_OR_RETURN(request.body, args.required<std::string>("body"));
  MQ_ASSIGN_OR_RETURN(const auto proposal, projects::development_propose(app.get<ProjectRegistry>(), request));
  return projects::to_json(proposal);
}

lib::Result development_launch(lib::App& app, const lib::Args& args) {
  using developments::launch::LaunchBranch;
  using developments::launch::RoleChoice;
  projects::LaunchArguments arguments;
  MQ_ASSIGN_OR_RETURN(arguments.project_id, args.required<std::string>("projectId"));
  MQ_ASSIGN_OR_RETURN(arguments.development_id, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(arguments.governance_root, args.required<std::string>("governanceRoot"));
  MQ_ASSIGN_OR_RETURN(arguments.role_set_id, args.required<std::string>("roleSetId"));
  MQ_ASSIGN_OR_RETURN(arguments.requirement, args.required<std::string>("requirement"));
  MQ_ASSIGN_OR_RETURN(arguments.roles, args.required<std::vector<RoleChoice>>("roles"));
  MQ_ASSIGN_OR_RETURN(arguments.repositories, args.optional<std::vector<std::string>>("repositories"));
  MQ_ASSIGN_OR_RETURN(arguments.spec_level, args.optional<std::string>("specLevel"));
  MQ_ASSIGN_OR_RETURN(arguments.review_rounds, args.optional<std::uint32_t>("reviewRounds"));
  MQ_ASSIGN_OR_RETURN(arguments.task, args.optional<std::uint64_t>("task"));
  MQ_ASSIGN_OR_RETURN(arguments.branches, args.optional<std::vector<LaunchBranch>>("branches"));
  MQ_ASSIGN_OR_RETURN(const auto launched,
                      projects::development_launch(app.get<ProjectRegistry>(),
                                                   app.get<threads::registry::ThreadRegistry>(), arguments));
  return developments::launch::to_json(launched);
}

}  // namespace

void install_developments(lib::CommandTable& table) {
  table.task("governance_lanes", governance_lanes);
  table.task("launch_sets", launch_sets);
  table.task("development_trunks", development_trunks);
  table.task("development_launch_branches", development_launch_branches);
  table.task("development_create", development_create);
  table.task("development_rename", development_rename);
  table.task("development_set_pieces", development_set_pieces);
  table.task("development_propose", development_propose);
  table.task("development_launch", development_launch);
}

}  // namespace mq::commands
