// The UI-state file: strict reading, key-ordered writing, pruning, loading and saving.
#include "uistate/uistate.h"

#include "diagnostics/diagnostics.h"
#include "paths/paths.h"
#include "util/record_file.h"

namespace mq::uistate {
namespace json = util::json;
namespace {

using util::put_optional;

nlohmann::ordered_json typography_json(const Typography& t) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  put_optional(out, "family", t.family);
  put_optional(out, "size", t.size);
  return out;
}

nlohmann::ordered_json view_json(const ViewSettings& v) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (v.app) out["app"] = typography_json(*v.app);
  if (v.terminal) out["terminal"] = typography_json(*v.terminal);
  if (v.tasks) out["tasks"] = typography_json(*v.tasks);
  put_optional(out, "theme", v.theme);
  return out;
}

}  // namespace

json::Status read_json(json::Node node, PanelSizes& out) {
  return json::ObjectReader(node, "struct PanelSizes")
      .optional("rail", out.rail)
      .optional("tree", out.tree)
      .optional("railCollapsed", out.rail_collapsed)
      .optional("treeCollapsed", out.tree_collapsed)
      .optional("stageCollapsed", out.stage_collapsed)
      .optional("output", out.output)
      .optional("outputCollapsed", out.output_collapsed)
      .accept_array_form()
      .read();
}

json::Status read_json(json::Node node, OpenFile& out) {
  return json::ObjectReader(node, "struct OpenFile")
      .required("root", out.root)
      .required("path", out.path)
      .accept_array_form()
      .read();
}

json::Status read_json(json::Node node, ThreadTabs& out) {
  return json::ObjectReader(node, "struct ThreadTabs")
      .optional("files", out.files)
      .optional("active", out.active)
      .accept_array_form()
      .read();
}

json::Status read_json(json::Node node, Typography& out) {
  return json::ObjectReader(node, "struct Typography")
      .optional("family", out.family)
      .optional("size", out.size)
      .accept_array_form()
      .read();
}

json::Status read_json(json::Node node, ViewSettings& out) {
  return json::ObjectReader(node, "struct ViewSettings")
      .optional("app", out.app)
      .optional("terminal", out.terminal)
      .optional("tasks", out.tasks)
      .optional("theme", out.theme)
      .accept_array_form()
      .read();
}

json::Status read_json(json::Node node, UiState& out) {
  return json::ObjectReader(node, "struct UiState")
      .optional("activeThread", out.active_thread)
      .optional("activeProject", out.active_project)
      .optional("collapsedNodes", out.collapsed_nodes)
      .optional("panelSizes", out.panel_sizes)
      .optional("tabs", out.tabs)
      .optional("view", out.view)
      .optional("runRoots", out.run_roots)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        out.unknown.insert_or_assign(std::string(key), json::to_ordered_json(value.value()));
        return {};
      })
      .read();
}

nlohmann::ordered_json to_json(const UiState& state) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  put_optional(out, "activeThread", state.active_thread);
  put_optional(out, "activeProject", state.active_project);
  if (state.collapsed_nodes) out["collapsedNodes"] = *state.collapsed_nodes;
  nlohmann::ordered_json sizes = nlohmann::ordered_json::object();
  const PanelSizes& p = state.panel_sizes;
  put_optional(sizes, "rail", p.rail);
  put_optional(sizes, "tree", p.tree);
  put_optional(sizes, "railCollapsed", p.rail_collapsed);
  put_optional(sizes, "treeCollapsed", p.tree_collapsed);
  put_optional(sizes, "stageCollapsed", p.stage_collapsed);
  put_optional(sizes, "output", p.output);
  put_optional(sizes, "outputCollapsed", p.output_collapsed);
  out["panelSizes"] = std::move(sizes);
  nlohmann::ordered_json tabs = nlohmann::ordered_json::object();
  for (const auto& [thread, entry] : state.tabs) {
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto& file : entry.files) files.push_back({{"root", file.root}, {"path", file.path}});
    nlohmann::ordered_json item = {{"files", std::move(files)}};
    put_optional(item, "active", entry.active);
    tabs[thread] = std::move(item);
  }
  out["tabs"] = std::move(tabs);
  if (state.view) out["view"] = view_json(*state.view);
  if (!state.run_roots.empty()) {
    nlohmann::ordered_json roots = nlohmann::ordered_json::object();
    for (const auto& [thread, kinds] : state.run_roots) {
      nlohmann::ordered_json inner = nlohmann::ordered_json::object();
      for (const auto& [kind, root] : kinds) inner[kind] = root;
      roots[thread] = std::move(inner);
    }
    out["runRoots"] = std::move(roots);
  }
  // Unknown keys go after the known ones; a name that clashes with a known key cannot occur,
  // since the reader binds every known key.
  for (const auto& [key, value] : state.unknown) out[key] = value;
  return out;
}

std::expected<std::filesystem::path, CoreError> state_path() {
  auto home = paths::morvaquentis_home();
  if (!home) return std::unexpected(std::move(home.error()));
  return *home / "state.json";
}

UiState load() {
  auto path = state_path();
  if (!path) return {};
  auto state = util::read_record_file<UiState>(*path);
  if (!state) {
    diagnostics::warned("[uistate] " + path->string() + " is unreadable, starting fresh: " + state.error());
    return {};
  }
  return std::move(*state).value_or(UiState{});
}

UiState prune(UiState state, const std::set<std::string>& known_threads) {
  std::erase_if(state.tabs, [&](const auto& entry) { return !known_threads.contains(entry.first); });
  if (state.active_thread && !known_threads.contains(*state.active_thread)) state.active_thread.reset();
  for (auto& [thread, entry] : state.tabs) {
    std::erase_if(entry.files, [](const OpenFile& file) {
      // An absolute path stands alone; a relative one is taken inside its root.
      return !util::names_regular_file(std::filesystem::path(file.root) / file.path);
    });
  }
  return state;
}

std::expected<void, CoreError> save(const UiState& state) {
  auto path = state_path();
  if (!path) return std::unexpected(std::move(path.error()));
  return util::write_record_file(*path, to_json(state), "state");
}

}  // namespace mq::uistate
