// The development record's readers and writer.
#include "developments/model.h"

#include "util/json_fields.h"

namespace mq::developments::model {
namespace json = util::json;

namespace {

// Each table serves both the reader and the writer, so a key added here is read and written at
// once. Its position sets its place in the written record, not the order in which keys may arrive.
constexpr auto root_fields = std::tuple{
    json::required("repo", &DevelopmentRoot::repo),
    json::required("worktree", &DevelopmentRoot::worktree),
    json::required("role", &DevelopmentRoot::role),
    json::required("branch", &DevelopmentRoot::branch),
};

// An entry without `instructions` is written with only `id` and `role`.
constexpr auto thread_fields = std::tuple{
    json::required("id", &DevelopmentThread::id),
    json::required("role", &DevelopmentThread::role),
    json::optional("instructions", &DevelopmentThread::instructions),
};

// A missing `createdAt` reads as empty and is written so.
constexpr auto development_fields = std::tuple{
    json::required("id", &Development::id),
    json::required("name", &Development::name),
    json::optional("description", &Development::description),
    json::optional("setId", &Development::set_id),
    json::optional("artifact", &Development::artifact),
    json::optional("pieces", &Development::pieces),
    json::optional("roots", &Development::roots),
    json::optional("threads", &Development::threads),
    json::optional("createdAt", &Development::created_at),
};

}  // namespace

json::Status read_json(json::Node node, DevelopmentRoot& out) {
  return json::ObjectReader(node, "struct DevelopmentRoot").fields(out, root_fields).read();
}

json::Status read_json(json::Node node, DevelopmentThread& out) {
  return json::ObjectReader(node, "struct DevelopmentThread").fields(out, thread_fields).read();
}

// Known keys go through the table; the callback receives the rest. The readers for roots and
// threads have no such callback, which is why their unknown keys do not survive a rewrite.
json::Status read_json(json::Node node, Development& out) {
  return json::ObjectReader(node, "struct Development")
      .fields(out, development_fields)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        // The key is copied because the map must own its text, while the callback gets only a
        // view. `insert_or_assign` lets a later value for the same key replace an earlier one.
        out.extra.insert_or_assign(std::string(key), json::to_sorted_json(value.value()));
        return {};
      })
      .read();
}

nlohmann::ordered_json to_json(const DevelopmentRoot& root) { return json::write_fields(root, root_fields); }
nlohmann::ordered_json to_json(const DevelopmentThread& thread) { return json::write_fields(thread, thread_fields); }

nlohmann::ordered_json to_json(const Development& development) {
  nlohmann::ordered_json out = json::write_fields(development, development_fields);
  // Appending after the table's fields puts kept keys last, and the map yields them in ascending
  // order: `z` read before `a` is written after it. Keys from the reader cannot overwrite a known
  // field, since known keys do not reach `extra`.
  for (const auto& [key, value] : development.extra) out[key] = value;
  return out;
}

}  // namespace mq::developments::model

namespace mq::developments {

// The branch is not carried over, because only repo, worktree and role are filled in.
std::vector<threads::model::Root> roots_of(const model::Development& development) {
  std::vector<threads::model::Root> roots;
  // An absent list and an empty one give the same empty result, so callers cannot tell them apart
  // here.
  if (!development.roots) return roots;
  for (const auto& root : *development.roots) {
    roots.push_back({.repo = root.repo, .worktree = root.worktree, .role = root.role});
  }
  return roots;
}

}  // namespace mq::developments
