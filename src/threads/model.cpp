// The thread record's readers and writer.
#include "threads/model.h"

#include <array>

#include "util/json_fields.h"
#include "util/record_file.h"
#include "util/time.h"

namespace mq::threads::model {
namespace json = util::json;
namespace {

constexpr std::array<std::string_view, 2> role_names = {"governance", "governed"};
constexpr std::array<std::string_view, 4> state_names = {"not_started", "progress", "stopped", "done"};

constexpr auto root_fields = std::tuple{
    json::required("repo", &Root::repo),
    json::required("worktree", &Root::worktree),
    json::required("role", &Root::role),
};

template <class Enum, std::size_t N>
json::Status read_enum(json::Node node, const std::array<std::string_view, N>& names, Enum& out) {
  auto index = json::read_unit_variant(node, names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<Enum>(*index);
  return {};
}

// A `state` value as read: a work state, or, for anything else but null, a value kept as it was
// so that a record written by another version goes back unchanged.
json::Status read_state(json::Node node, Thread& out) {
  if (node.value().is_null()) return {};
  ThreadState state{};
  if (read_json(node, state)) {
    out.state = state;
    return {};
  }
  out.extra.insert_or_assign("state", json::to_ordered_json(node.value()));
  return {};
}

}  // namespace

std::string_view to_string(Role role) { return role_names[static_cast<std::size_t>(role)]; }
std::string_view to_string(ThreadState state) { return state_names[static_cast<std::size_t>(state)]; }

std::string branch_of(const Thread& thread) { return thread.branch.value_or(thread.id); }

void Thread::keep_work_state_of(const Thread& old) {
  extra.erase("state");
  state = old.state;
  if (const auto kept = old.extra.find("state"); kept != old.extra.end()) {
    extra.insert_or_assign("state", kept->second);
  }
  if (!started_at) started_at = old.started_at;
}

json::Status read_json(json::Node node, Role& out) { return read_enum(node, role_names, out); }
json::Status read_json(json::Node node, ThreadState& out) { return read_enum(node, state_names, out); }

json::Status read_json(json::Node node, Root& out) {
  return json::ObjectReader(node, "struct Root").fields(out, root_fields).read();
}

json::Status read_json(json::Node node, RepoSelection& out) {
  return json::ObjectReader(node, "struct RepoSelection")
      .required("repo", out.repo)
      .required("role", out.role)
      .accept_array_form()
      .read();
}

json::Status read_json(json::Node node, Thread& out) {
  // `state` is a bound key, so the kept value under that name never meets an unknown key.
  return json::ObjectReader(node, "struct RawThread")
      .required("id", out.id)
      .required("name", out.name)
      .optional("description", out.description)
      .required("roots", out.roots)
      .required("agentProfileId", out.agent_profile_id)
      .optional("sessionId", out.session_id)
      .optional("developmentId", out.development_id)
      .optional("role", out.role)
      .optional("branch", out.branch)
      .optional("specLevel", out.spec_level)
      .optional_with("state", [&out](json::Node value) { return read_state(value, out); })
      .optional("startedAt", out.started_at)
      .required("createdAt", out.created_at)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        out.extra.insert_or_assign(std::string(key), json::to_ordered_json(value.value()));
        return {};
      })
      .read();
}

nlohmann::ordered_json to_json(const Root& root) { return json::write_fields(root, root_fields); }

nlohmann::ordered_json to_json(const Thread& thread) {
  using util::put_optional;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = thread.id;
  out["name"] = thread.name;
  out["description"] = thread.description;
  nlohmann::ordered_json roots = nlohmann::ordered_json::array();
  for (const Root& root : thread.roots) roots.push_back(to_json(root));
  out["roots"] = std::move(roots);
  out["agentProfileId"] = thread.agent_profile_id;
  put_optional(out, "sessionId", thread.session_id);
  put_optional(out, "developmentId", thread.development_id);
  put_optional(out, "role", thread.role);
  put_optional(out, "branch", thread.branch);
  put_optional(out, "specLevel", thread.spec_level);
  if (thread.state) out["state"] = to_string(*thread.state);
  put_optional(out, "startedAt", thread.started_at);
  out["createdAt"] = thread.created_at;
  for (const auto& [key, value] : thread.extra) {
    // Every other known key is bound by the reader and never kept; a kept `state` is only
    // written while the record has no work state of its own, so no key is written twice.
    if (out.contains(key)) continue;
    out[key] = value;
  }
  return out;
}

std::string now_iso8601() { return util::time::now_iso8601(); }

}  // namespace mq::threads::model
