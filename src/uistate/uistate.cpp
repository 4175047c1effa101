// The UI-state file: strict reading, key-ordered writing, pruning, loading and saving.
#include "uistate/uistate.h"

#include "diagnostics/diagnostics.h"
#include "paths/paths.h"
#include "util/json_fields.h"
#include "util/record_file.h"

namespace mq::uistate {
namespace json = util::json;
namespace {

// Reads and writes the window's UI state as JSON, with one field table per record serving both
// directions, so a key's name and place are set once. The read_json and to_json overloads apply
// these tables, and the top-level record also carries unknown keys through. load and save find the
// file through state_path, and both go through the shared record-file helpers. prune works on a
// state already in memory and does not save it, so its caller has to.
constexpr auto panel_fields = std::tuple{
    json::optional("rail", &PanelSizes::rail),
    json::optional("tree", &PanelSizes::tree),
    json::optional("railCollapsed", &PanelSizes::rail_collapsed),
    json::optional("treeCollapsed", &PanelSizes::tree_collapsed),
    json::optional("stageCollapsed", &PanelSizes::stage_collapsed),
    json::optional("output", &PanelSizes::output),
    json::optional("outputCollapsed", &PanelSizes::output_collapsed),
};

// Both keys are required here, while the fields in the other tables are optional.
constexpr auto open_file_fields = std::tuple{
    json::required("root", &OpenFile::root),
    json::required("path", &OpenFile::path),
};

constexpr auto tabs_fields = std::tuple{
    json::optional("files", &ThreadTabs::files),
    json::optional("active", &ThreadTabs::active),
};

constexpr auto typography_fields = std::tuple{
    json::optional("family", &Typography::family),
    json::optional("size", &Typography::size),
};

constexpr auto view_fields = std::tuple{
    json::optional("app", &ViewSettings::app),
    json::optional("terminal", &ViewSettings::terminal),
    json::optional("tasks", &ViewSettings::tasks),
    json::optional("theme", &ViewSettings::theme),
};

// `panelSizes` and `tabs` are written even when empty, `runRoots` only when it holds something.
constexpr auto state_fields = std::tuple{
    json::optional("activeThread", &UiState::active_thread),
    json::optional("activeProject", &UiState::active_project),
    json::optional("collapsedNodes", &UiState::collapsed_nodes),
    json::optional("panelSizes", &UiState::panel_sizes),
    json::optional("tabs", &UiState::tabs),
    json::optional("view", &UiState::view),
    json::optional("runRoots", &UiState::run_roots),
};

}  // namespace

json::Status read_json(json::Node node, PanelSizes& out) {
  return json::ObjectReader(node, "struct PanelSizes").fields(out, panel_fields).accept_array_form().read();
}

// In the array form, values are matched by their place in the field table: ["/r", "a.txt"] gives
// root "/r" and path "a.txt". Reordering a table therefore changes how such arrays are read.
json::Status read_json(json::Node node, OpenFile& out) {
  return json::ObjectReader(node, "struct OpenFile").fields(out, open_file_fields).accept_array_form().read();
}

json::Status read_json(json::Node node, ThreadTabs& out) {
  return json::ObjectReader(node, "struct ThreadTabs").fields(out, tabs_fields).accept_array_form().read();
}

json::Status read_json(json::Node node, Typography& out) {
  return json::ObjectReader(node, "struct Typography").fields(out, typography_fields).accept_array_form().read();
}

json::Status read_json(json::Node node, ViewSettings& out) {
  return json::ObjectReader(node, "struct ViewSettings").fields(out, view_fields).accept_array_form().read();
}

// The top level does not accept the array form, since only an object has key names to keep for
// unknown entries.
json::Status read_json(json::Node node, UiState& out) {
  return json::ObjectReader(node, "struct UiState")
      .fields(out, state_fields)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        // The map sorts by key, so unknown entries are written back in key order and not in the
        // order of the file.
        out.unknown.insert_or_assign(std::string(key), json::to_ordered_json(value.value()));
        return {};
      })
      .read();
}

nlohmann::ordered_json to_json(const PanelSizes& sizes) { return json::write_fields(sizes, panel_fields); }
nlohmann::ordered_json to_json(const OpenFile& file) { return json::write_fields(file, open_file_fields); }
nlohmann::ordered_json to_json(const ThreadTabs& tabs) { return json::write_fields(tabs, tabs_fields); }
nlohmann::ordered_json to_json(const Typography& type) { return json::write_fields(type, typography_fields); }
nlohmann::ordered_json to_json(const ViewSettings& view) { return json::write_fields(view, view_fields); }

nlohmann::ordered_json to_json(const UiState& state) {
  nlohmann::ordered_json out = json::write_fields(state, state_fields);
  // run_roots is a plain map and not an optional, so it is written even when empty and has to be
  // taken out again.
  if (state.run_roots.empty()) out.erase("runRoots");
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
  // Having no home is not warned about here; save reports the same condition as an error.
  if (!path) return {};
  auto state = util::read_record_file<UiState>(*path);
  if (!state) {
    diagnostics::warned("[uistate] " + path->string() + " is unreadable, starting fresh: " + state.error());
    // The unreadable file stays only until the next successful save replaces it.
    return {};
  }
  // A read that succeeds without finding a record gives the default state and no warning.
  return std::move(*state).value_or(UiState{});
}

UiState prune(UiState state, const std::set<std::string>& known_threads) {
  // Unknown threads go first, so the loop below checks the disk only for files of threads that
  // remain.
  std::erase_if(state.tabs, [&](const auto& entry) { return !known_threads.contains(entry.first); });
  if (state.active_thread && !known_threads.contains(*state.active_thread)) state.active_thread.reset();
  for (auto& [thread, entry] : state.tabs) {
    // Root "/r" with path "a.txt" is checked as "/r/a.txt", while path "/tmp/b" is checked as it
    // is, because joining with an absolute path drops the root.
    std::erase_if(entry.files, [](const OpenFile& file) {
      // An absolute path stands alone; a relative one is taken inside its root.
      return !util::names_regular_file(std::filesystem::path(file.root) / file.path);
    });
  }
  // A known thread keeps its entry even when all of its files were dropped.
  return state;
}

std::expected<void, CoreError> save(const UiState& state) {
  auto path = state_path();
  if (!path) return std::unexpected(std::move(path.error()));
  // The file is rewritten whole from `state`, so keys this program does not know last only if
  // `unknown` was carried along from load.
  return util::write_record_file(*path, to_json(state), "state");
}

}  // namespace mq::uistate
