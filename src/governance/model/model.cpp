// Reading and writing the governance model records.
#include "governance/model/model.h"

#include "util/json_write.h"

#include <algorithm>

namespace mq::governance::model {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;
using Json = nlohmann::ordered_json;

Status read_json(Node node, Project& out) {
  return ObjectReader(node, "struct Project")
      .optional("name", out.name)
      .optional("title", out.title)
      .optional("version", out.version)
      .optional("status", out.status)
      .optional("language", out.language)
      .optional("owner", out.owner)
      .read();
}

Status read_json(Node node, GovernedRepo& out) {
  return ObjectReader(node, "struct GovernedRepo")
      .required("id", out.id)
      .optional("name", out.name)
      .optional("role", out.role)
      .optional("localPath", out.local_path)
      .optional("path", out.path)
      .optional("exists", out.exists)
      .optional("isGit", out.is_git)
      .optional("domains", out.domains)
      .optional("ownerAgents", out.owner_agents)
      .optional("defaultBranch", out.default_branch)
      .optional("remote", out.remote)
      .read();
}

Status read_json(Node node, ModelProblem& out) {
  return ObjectReader(node, "struct ModelProblem")
      .optional("file", out.file)
      .optional("what", out.what)
      .optional("message", out.message)
      .read();
}

Status read_json(Node node, GovernanceDomain& out) {
  return ObjectReader(node, "struct GovernanceDomain")
      .required("id", out.id)
      .optional("name", out.name)
      .optional("repository", out.repository)
      .optional("specPath", out.spec_path)
      .optional("specPrefix", out.spec_prefix)
      .optional("ownerAgent", out.owner_agent)
      .read();
}

Status read_json(Node node, GovernanceTask& out) {
  return ObjectReader(node, "struct GovernanceTask")
      .required("id", out.id)
      .optional("domain", out.domain)
      .optional("repository", out.repository)
      .optional("agent", out.agent)
      .optional("branch", out.branch)
      .optional("spec", out.spec)
      .optional("summary", out.summary)
      .optional("status", out.status)
      .optional("dependsOn", out.depends_on)
      .optional("ownsResources", out.owns_resources)
      .optional("pr", out.pr)
      .read();
}

Status read_json(Node node, GovernanceFeature& out) {
  return ObjectReader(node, "struct GovernanceFeature")
      .required("id", out.id)
      .optional("title", out.title)
      .optional("slug", out.slug)
      .optional("status", out.status)
      .optional("workKind", out.work_kind)
      .optional("milestone", out.milestone)
      .optional("ownerAgent", out.owner_agent)
      .optional("dir", out.dir)
      .optional("tasks", out.tasks)
      .read();
}

Status read_json(Node node, GovernanceModel& out) {
  return ObjectReader(node, "struct GovernanceModel")
      .required("projection", out.projection)
      .required("engine", out.engine)
      .required("root", out.root)
      .required("project", out.project)
      .optional("repositories", out.repositories)
      .optional("domains", out.domains)
      .optional("features", out.features)
      .optional("problems", out.problems)
      .read();
}

util::json::Result<GovernanceModel> read_model(std::string_view bytes) {
  return util::json::read_text<GovernanceModel>(bytes);
}

namespace {

Json to_json(const Project& p) {
  Json out;
  out["name"] = p.name;
  out["title"] = p.title;
  out["version"] = p.version;
  out["status"] = p.status;
  out["language"] = p.language;
  out["owner"] = p.owner;
  return out;
}

Json to_json(const GovernedRepo& r) {
  Json out;
  out["id"] = r.id;
  out["name"] = r.name;
  out["role"] = r.role;
  out["localPath"] = r.local_path;
  out["path"] = r.path;
  out["exists"] = r.exists;
  out["isGit"] = r.is_git;
  out["domains"] = r.domains;
  out["ownerAgents"] = r.owner_agents;
  out["defaultBranch"] = r.default_branch;
  out["remote"] = r.remote;
  return out;
}

Json to_json(const GovernanceDomain& d) {
  Json out;
  out["id"] = d.id;
  out["name"] = d.name;
  out["repository"] = d.repository;
  out["specPath"] = d.spec_path;
  out["specPrefix"] = d.spec_prefix;
  out["ownerAgent"] = d.owner_agent;
  return out;
}

Json to_json(const GovernanceTask& t) {
  Json out;
  out["id"] = t.id;
  out["domain"] = t.domain;
  out["repository"] = t.repository;
  out["agent"] = t.agent;
  out["branch"] = t.branch;
  out["spec"] = t.spec;
  out["summary"] = t.summary;
  out["status"] = t.status;
  out["dependsOn"] = t.depends_on;
  out["ownsResources"] = t.owns_resources;
  out["pr"] = t.pr;
  return out;
}

Json to_json(const GovernanceFeature& f) {
  Json out;
  out["id"] = f.id;
  out["title"] = f.title;
  out["slug"] = f.slug;
  out["status"] = f.status;
  out["workKind"] = f.work_kind;
  out["milestone"] = f.milestone;
  out["ownerAgent"] = f.owner_agent;
  out["dir"] = f.dir;
  out["tasks"] = Json::array();
  for (const auto& task : f.tasks) out["tasks"].push_back(to_json(task));
  return out;
}

template <class T>
Json array_of(const std::vector<T>& list) {
  Json out = Json::array();
  for (const auto& item : list) out.push_back(to_json(item));
  return out;
}

}  // namespace

void write_problems(Json& object, const std::vector<ModelProblem>& problems) {
  Json list = Json::array();
  for (const auto& p : problems) {
    Json item;
    item["file"] = p.file;
    item["what"] = p.what;
    item["message"] = p.message;
    list.push_back(std::move(item));
  }
  object["problems"] = std::move(list);
}

Json to_json(const GovernanceModel& model) {
  Json out;
  out["projection"] = model.projection;
  out["engine"] = model.engine;
  out["root"] = model.root;
  out["project"] = to_json(model.project);
  out["repositories"] = array_of(model.repositories);
  out["domains"] = array_of(model.domains);
  out["features"] = array_of(model.features);
  write_problems(out, model.problems);
  return out;
}

Json to_json(const std::optional<GovernanceModel>& model) {
  if (!model) return Json(nullptr);
  return to_json(*model);
}

std::string write_model(const std::optional<GovernanceModel>& model) {
  return util::json::write(to_json(model));
}

}  // namespace mq::governance::model

namespace mq::governance::model {

std::optional<bool> all_pieces_done(const GovernanceModel& model, const std::vector<std::string>& pieces) {
  if (pieces.empty() || model.features.empty()) return std::nullopt;
  bool all_done = true;
  for (const auto& piece : pieces) {
    auto feature = std::find_if(model.features.begin(), model.features.end(),
                                [&](const GovernanceFeature& f) { return f.id == piece; });
    if (feature == model.features.end()) return std::nullopt;
    if (feature->status != "done") all_done = false;
  }
  return all_done;
}

}  // namespace mq::governance::model
