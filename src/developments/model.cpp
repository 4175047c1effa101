// The development record's readers and writer.
#include "developments/model.h"

#include "util/record_file.h"

namespace mq::developments::model {
namespace json = util::json;

json::Status read_json(json::Node node, DevelopmentRoot& out) {
  return json::ObjectReader(node, "struct DevelopmentRoot")
      .required("repo", out.repo)
      .required("worktree", out.worktree)
      .required("role", out.role)
      .required("branch", out.branch)
      .read();
}

json::Status read_json(json::Node node, DevelopmentThread& out) {
  return json::ObjectReader(node, "struct DevelopmentThread")
      .required("id", out.id)
      .required("role", out.role)
      .optional("instructions", out.instructions)
      .read();
}

json::Status read_json(json::Node node, Development& out) {
  return json::ObjectReader(node, "struct Development")
      .required("id", out.id)
      .required("name", out.name)
      .optional("description", out.description)
      .optional("setId", out.set_id)
      .optional("artifact", out.artifact)
      .optional("pieces", out.pieces)
      .optional("roots", out.roots)
      .optional("threads", out.threads)
      .optional("createdAt", out.created_at)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        out.extra.insert_or_assign(std::string(key), json::to_sorted_json(value.value()));
        return {};
      })
      .read();
}

nlohmann::ordered_json to_json(const DevelopmentRoot& root) {
  return {{"repo", root.repo},
          {"worktree", root.worktree},
          {"role", threads::model::to_string(root.role)},
          {"branch", root.branch}};
}

nlohmann::ordered_json to_json(const DevelopmentThread& thread) {
  nlohmann::ordered_json out = {{"id", thread.id}, {"role", thread.role}};
  util::put_optional(out, "instructions", thread.instructions);
  return out;
}

nlohmann::ordered_json to_json(const Development& development) {
  using util::put_optional;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = development.id;
  out["name"] = development.name;
  out["description"] = development.description;
  put_optional(out, "setId", development.set_id);
  put_optional(out, "artifact", development.artifact);
  put_optional(out, "pieces", development.pieces);
  if (development.roots) {
    nlohmann::ordered_json roots = nlohmann::ordered_json::array();
    for (const auto& root : *development.roots) roots.push_back(to_json(root));
    out["roots"] = std::move(roots);
  }
  if (development.threads) {
    nlohmann::ordered_json threads = nlohmann::ordered_json::array();
    for (const auto& thread : *development.threads) threads.push_back(to_json(thread));
    out["threads"] = std::move(threads);
  }
  out["createdAt"] = development.created_at;
  for (const auto& [key, value] : development.extra) out[key] = value;
  return out;
}

}  // namespace mq::developments::model

namespace mq::developments {

std::vector<threads::model::Root> roots_of(const model::Development& development) {
  std::vector<threads::model::Root> roots;
  if (!development.roots) return roots;
  for (const auto& root : *development.roots) {
    roots.push_back({.repo = root.repo, .worktree = root.worktree, .role = root.role});
  }
  return roots;
}

}  // namespace mq::developments
