// Reading the launch-plan report and writing its records for the window.
#include "governance/launch/report.h"

namespace mq::governance::launch {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;

Status read_json(Node node, RoleSpec& out) {
  return ObjectReader(node, "struct RoleSpec")
      .required("role", out.role)
      .optional("display", out.display)
      .optional("writes", out.writes)
      .optional("reads", out.reads)
      .optional("declaresSpecLevel", out.declares_spec_level)
      .optional("maxReviewRoundsDefault", out.max_review_rounds_default)
      .read();
}

Status read_json(Node node, RoleSet& out) {
  return ObjectReader(node, "struct RoleSet")
      .required("id", out.id)
      .optional("name", out.name)
      .optional("summary", out.summary)
      .optional("roles", out.roles)
      .read();
}

Status read_json(Node node, PlannedRoot& out) {
  return ObjectReader(node, "struct PlannedRoot")
      .required("repository", out.repository)
      .optional("role", out.role)
      .optional("path", out.path)
      .optional("exists", out.exists)
      .optional("isGit", out.is_git)
      .optional("branch", out.branch)
      .optional("lane", out.lane)
      .optional("laneMatched", out.lane_matched)
      .read();
}

Status read_json(Node node, PlannedAccess& out) {
  return ObjectReader(node, "struct PlannedAccess")
      .required("repository", out.repository)
      .optional("access", out.access)
      .read();
}

Status read_json(Node node, PlannedThread& out) {
  return ObjectReader(node, "struct PlannedThread")
      .required("role", out.role)
      .optional("display", out.display)
      .optional("roots", out.roots)
      .read();
}

Status read_json(Node node, Plan& out) {
  return ObjectReader(node, "struct Plan")
      .required("setId", out.set_id)
      .optional("artifact", out.artifact)
      .optional("taskId", out.task_id)
      .optional("title", out.title)
      .optional("roots", out.roots)
      .optional("threads", out.threads)
      .read();
}

Status read_json(Node node, EngineProblem& out) {
  return ObjectReader(node, "struct EngineProblem")
      .optional("file", out.file)
      .optional("what", out.what)
      .optional("message", out.message)
      .read();
}

Status read_json(Node node, LaunchPlan& out) {
  return ObjectReader(node, "struct LaunchPlan")
      .required("projection", out.projection)
      .optional("engine", out.engine)
      .optional("root", out.root)
      .optional("sets", out.sets)
      .optional("plan", out.plan)
      .optional("problems", out.problems)
      .read();
}

nlohmann::ordered_json to_json(const RoleSpec& role) {
  nlohmann::ordered_json out = {{"role", role.role},
                                {"display", role.display},
                                {"writes", role.writes},
                                {"reads", role.reads},
                                {"declaresSpecLevel", role.declares_spec_level}};
  out["maxReviewRoundsDefault"] =
      role.max_review_rounds_default ? nlohmann::ordered_json(*role.max_review_rounds_default) : nullptr;
  return out;
}

nlohmann::ordered_json to_json(const RoleSet& set) {
  return {{"id", set.id}, {"name", set.name}, {"summary", set.summary}, {"roles", array_json(set.roles)}};
}

nlohmann::ordered_json to_json(const EngineProblem& problem) {
  return {{"file", problem.file}, {"what", problem.what}, {"message", problem.message}};
}

nlohmann::ordered_json to_json(const RepoLane& lane) {
  return {{"repository", lane.repository}, {"lane", lane.lane}, {"matched", lane.matched}};
}

}  // namespace mq::governance::launch
