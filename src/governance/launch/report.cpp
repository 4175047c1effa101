// Reading the launch-plan report and writing its records for the window.
#include "governance/launch/report.h"

#include "util/json_fields.h"

namespace mq::governance::launch {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;
namespace json = util::json;

namespace {

// Maps the engine's JSON report onto the launch records and turns some records back into JSON.
// Roles, role sets and problems travel both ways, so one field table drives both reader and writer
// and keeps their keys equal. The plan's records are only read and list their keys in the reader,
// while RepoLane is only written. A LaunchPlan is read from the top down, each nested record by
// its own read_json.
constexpr auto role_fields = std::tuple{
    json::required("role", &RoleSpec::role),
    json::optional("display", &RoleSpec::display),
    json::optional("writes", &RoleSpec::writes),
    json::optional("reads", &RoleSpec::reads),
    json::optional("declaresSpecLevel", &RoleSpec::declares_spec_level),
    json::optional("maxReviewRoundsDefault", &RoleSpec::max_review_rounds_default),
};

// The order of the entries is the order of the written keys, so moving one changes the output
// text.
constexpr auto set_fields = std::tuple{
    json::required("id", &RoleSet::id),
    json::optional("name", &RoleSet::name),
    json::optional("summary", &RoleSet::summary),
    json::optional("roles", &RoleSet::roles),
};

// Nothing is required: an empty object reads as a problem with three empty texts.
constexpr auto problem_fields = std::tuple{
    json::optional("file", &EngineProblem::file),
    json::optional("what", &EngineProblem::what),
    json::optional("message", &EngineProblem::message),
};

}  // namespace

Status read_json(Node node, RoleSpec& out) {
  return ObjectReader(node, "struct RoleSpec").fields(out, role_fields).read();
}

Status read_json(Node node, RoleSet& out) {
  return ObjectReader(node, "struct RoleSet").fields(out, set_fields).read();
}

// Apart from `repository`, absent keys leave the defaults of the struct: empty texts and false
// flags.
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

// `setId` is required once there is a plan object, so "plan":{} is refused, while a report without
// `plan` is fine.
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
  return ObjectReader(node, "struct EngineProblem").fields(out, problem_fields).read();
}

// Takes any text as `projection`; `plan_raw` compares it afterwards.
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

// A role without a default number of review rounds shows null.
nlohmann::ordered_json to_json(const RoleSpec& role) {
  return json::write_fields(role, role_fields, json::Absent::null);
}
// No field of this table is an optional value, so nothing has to be said about absent ones, unlike
// for a role.
nlohmann::ordered_json to_json(const RoleSet& set) { return json::write_fields(set, set_fields); }
nlohmann::ordered_json to_json(const EngineProblem& problem) { return json::write_fields(problem, problem_fields); }

// The key is `matched` here, though the engine's report calls it `laneMatched`. The list of pairs
// with a text first becomes a JSON object, not an array.
nlohmann::ordered_json to_json(const RepoLane& lane) {
  return {{"repository", lane.repository}, {"lane", lane.lane}, {"matched", lane.matched}};
}

}  // namespace mq::governance::launch
