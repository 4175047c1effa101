// Reading and writing the governance model records.
#include "governance/model/model.h"

#include "util/json_fields.h"
#include "util/json_write.h"

#include <algorithm>

namespace mq::governance::model {

namespace json = util::json;
using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;
using Json = nlohmann::ordered_json;

namespace {

// Ties each record's JSON keys to its struct members in one table per record and uses that table
// in both directions. The read_json overloads hand it to a strict ObjectReader, and the to_json
// overloads hand the same one to write_fields, so a key is spelled alike in reading and writing.
// Reading a document starts at read_model and writing one at write_model. all_pieces_done works on
// a model already in memory and touches no JSON.
constexpr auto project_fields = std::tuple{
    json::optional("name", &Project::name),         json::optional("title", &Project::title),
    json::optional("version", &Project::version),   json::optional("status", &Project::status),
    json::optional("language", &Project::language), json::optional("owner", &Project::owner),
};

// Only the id is demanded. {"id":"r1"} reads, keeps the struct's defaults for the rest, and is
// written back with exists and isGit false, empty lists and empty texts.
constexpr auto repo_fields = std::tuple{
    json::required("id", &GovernedRepo::id),
    json::optional("name", &GovernedRepo::name),
    json::optional("role", &GovernedRepo::role),
    json::optional("localPath", &GovernedRepo::local_path),
    json::optional("path", &GovernedRepo::path),
    json::optional("exists", &GovernedRepo::exists),
    json::optional("isGit", &GovernedRepo::is_git),
    json::optional("domains", &GovernedRepo::domains),
    json::optional("ownerAgents", &GovernedRepo::owner_agents),
    json::optional("defaultBranch", &GovernedRepo::default_branch),
    json::optional("remote", &GovernedRepo::remote),
};

constexpr auto problem_fields = std::tuple{
    json::optional("file", &ModelProblem::file),
    json::optional("what", &ModelProblem::what),
    json::optional("message", &ModelProblem::message),
};

constexpr auto domain_fields = std::tuple{
    json::required("id", &GovernanceDomain::id),
    json::optional("name", &GovernanceDomain::name),
    json::optional("repository", &GovernanceDomain::repository),
    json::optional("specPath", &GovernanceDomain::spec_path),
    json::optional("specPrefix", &GovernanceDomain::spec_prefix),
    json::optional("ownerAgent", &GovernanceDomain::owner_agent),
};

// The order of the rows is the order of the keys in the written text, so moving a row changes the
// output even though reading accepts the keys in another order.
constexpr auto task_fields = std::tuple{
    json::required("id", &GovernanceTask::id),
    json::optional("domain", &GovernanceTask::domain),
    json::optional("repository", &GovernanceTask::repository),
    json::optional("agent", &GovernanceTask::agent),
    json::optional("branch", &GovernanceTask::branch),
    json::optional("spec", &GovernanceTask::spec),
    json::optional("summary", &GovernanceTask::summary),
    json::optional("status", &GovernanceTask::status),
    json::optional("dependsOn", &GovernanceTask::depends_on),
    json::optional("ownsResources", &GovernanceTask::owns_resources),
    json::optional("pr", &GovernanceTask::pr),
};

// Each entry of "tasks" is read through the GovernanceTask overload, so a single task without an
// id makes the whole document fail, not just that task.
constexpr auto feature_fields = std::tuple{
    json::required("id", &GovernanceFeature::id),
    json::optional("title", &GovernanceFeature::title),
    json::optional("slug", &GovernanceFeature::slug),
    json::optional("status", &GovernanceFeature::status),
    json::optional("workKind", &GovernanceFeature::work_kind),
    json::optional("milestone", &GovernanceFeature::milestone),
    json::optional("ownerAgent", &GovernanceFeature::owner_agent),
    json::optional("dir", &GovernanceFeature::dir),
    json::optional("tasks", &GovernanceFeature::tasks),
};

// A missing required key is reported in table order: a document with neither engine nor root is
// refused for `engine`. The four lists may be absent and then stay empty, but an explicit null is
// refused.
constexpr auto model_fields = std::tuple{
    json::required("projection", &GovernanceModel::projection),
    json::required("engine", &GovernanceModel::engine),
    json::required("root", &GovernanceModel::root),
    json::required("project", &GovernanceModel::project),
    json::optional("repositories", &GovernanceModel::repositories),
    json::optional("domains", &GovernanceModel::domains),
    json::optional("features", &GovernanceModel::features),
    json::optional("problems", &GovernanceModel::problems),
};

}  // namespace

// The second argument is what the error says was expected: a null here gives "invalid type: null,
// expected struct Project".
Status read_json(Node node, Project& out) {
  return ObjectReader(node, "struct Project").fields(out, project_fields).read();
}

Status read_json(Node node, GovernedRepo& out) {
  return ObjectReader(node, "struct GovernedRepo").fields(out, repo_fields).read();
}

Status read_json(Node node, ModelProblem& out) {
  return ObjectReader(node, "struct ModelProblem").fields(out, problem_fields).read();
}

Status read_json(Node node, GovernanceDomain& out) {
  return ObjectReader(node, "struct GovernanceDomain").fields(out, domain_fields).read();
}

Status read_json(Node node, GovernanceTask& out) {
  return ObjectReader(node, "struct GovernanceTask").fields(out, task_fields).read();
}

Status read_json(Node node, GovernanceFeature& out) {
  return ObjectReader(node, "struct GovernanceFeature").fields(out, feature_fields).read();
}

Status read_json(Node node, GovernanceModel& out) {
  return ObjectReader(node, "struct GovernanceModel").fields(out, model_fields).read();
}

util::json::Result<GovernanceModel> read_model(std::string_view bytes) {
  return util::json::read_text<GovernanceModel>(bytes);
}

// Every key of every record, always: the window's form leaves nothing out.
Json to_json(const Project& project) { return json::write_fields(project, project_fields); }
Json to_json(const GovernedRepo& repo) { return json::write_fields(repo, repo_fields); }
Json to_json(const ModelProblem& problem) { return json::write_fields(problem, problem_fields); }
Json to_json(const GovernanceDomain& domain) { return json::write_fields(domain, domain_fields); }
Json to_json(const GovernanceTask& task) { return json::write_fields(task, task_fields); }
Json to_json(const GovernanceFeature& feature) { return json::write_fields(feature, feature_fields); }
Json to_json(const GovernanceModel& model) { return json::write_fields(model, model_fields); }

// Replaces the value if `object` already has the key, and otherwise appends it last. `object` must
// be a JSON object or null, since nlohmann's operator[] with a text key throws on other kinds.
void write_problems(Json& object, const std::vector<ModelProblem>& problems) {
  object["problems"] = json::field_json(problems);
}

Json to_json(const std::optional<GovernanceModel>& model) {
  if (!model) return Json(nullptr);
  // Dereferencing picks the GovernanceModel overload, an exact match, so this does not call
  // itself.
  return to_json(*model);
}

std::string write_model(const std::optional<GovernanceModel>& model) {
  return util::json::write(to_json(model));
}

}  // namespace mq::governance::model

namespace mq::governance::model {

std::optional<bool> all_pieces_done(const GovernanceModel& model, const std::vector<std::string>& pieces) {
  // Without this test an empty `pieces` would leave all_done true and report work as done that
  // nobody named.
  if (pieces.empty() || model.features.empty()) return std::nullopt;
  bool all_done = true;
  for (const auto& piece : pieces) {
    // The first match decides when an id occurs twice: with A "done" followed by A "open", piece A
    // counts as done.
    auto feature = std::find_if(model.features.begin(), model.features.end(),
                                [&](const GovernanceFeature& f) { return f.id == piece; });
    if (feature == model.features.end()) return std::nullopt;
    // Do not return early here: a later piece may name no feature, and that outranks false. With B
    // open and X unknown, {B, X} must give none.
    if (feature->status != "done") all_done = false;
  }
  return all_done;
}

}  // namespace mq::governance::model
