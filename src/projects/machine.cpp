// The per-machine project state: its JSON form, its file, and the selections over all of them.
#include "projects/machine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "diagnostics/diagnostics.h"
#include "paths/paths.h"
#include "projects/migrate.h"
#include "projects/store.h"
#include "util/file_id.h"
#include "util/fs.h"
#include "util/json_fields.h"
#include "util/record_file.h"
#include "util/result.h"
#include "util/set_aside.h"
#include "util/text.h"
#include "util/time.h"
#include "util/utf8.h"

namespace mq::projects::machine {
namespace json = util::json;
namespace {

// Converts a project's machine state to and from JSON and keeps it as one file per id in the
// `projects` folder of the application's home. One field table per struct serves both reading and
// writing, so the two directions cannot drift apart. Loading, saving and forgetting by id all go
// through `path_for`, which rejects an id unfit for a file name, while `load_all` walks the folder
// and `project_of` searches its result. A save first moves aside a file it cannot parse, and a
// load may itself save when it migrates old developments.
constexpr std::array<std::string_view, 2> view_names = {"flat", "folders"};

constexpr auto folder_fields = std::tuple{
    json::required("id", &Folder::id),
    json::required("name", &Folder::name),
    json::optional("threadIds", &Folder::thread_ids),
};

// A key not named here ends up in `extra` when read. `id` and `root` are required: a file lacking
// either does not parse, and `load` then treats the project as having no state.
constexpr auto state_fields = std::tuple{
    json::required("id", &MachineState::id),
    json::required("root", &MachineState::root),
    json::optional("threadIds", &MachineState::thread_ids),
    json::optional("folders", &MachineState::folders),
    json::optional("developmentIds", &MachineState::development_ids),
    json::optional("developments", &MachineState::developments),
    json::optional("order", &MachineState::order),
    json::optional("view", &MachineState::view),
    json::optional("activeThread", &MachineState::active_thread),
    json::optional("open", &MachineState::open),
    json::optional("lastOpenedAt", &MachineState::last_opened_at),
};

// A path as one log line carries it.
std::string shown(const Path& path) { return util::text::escaped_for_log(store::display(path)); }

// The file's text, none when it does not exist; ioError for any other failure.
std::expected<std::optional<std::string>, CoreError> read_text(const Path& path) {
  auto bytes = util::fs::read_file(path);
  if (!bytes) {
    // Only a file that does not exist counts as no state. Were a permission error treated the same
    // way, `load` would report no state for a project that has one.
    if (bytes.error().os_error == ENOENT) return std::optional<std::string>();
    return std::unexpected(util::to_core_error(bytes.error()));
  }
  if (!util::utf8::is_valid(*bytes)) {
    return std::unexpected(CoreError::from_io(std::string("stream did not contain valid UTF-8")));
  }
  return std::optional<std::string>(std::move(*bytes));
}

// Keeps an existing file that this version cannot read out of the way of the save that would
// replace it: it may be another version's state. Text that is not UTF-8 is kept aside as well.
std::expected<void, CoreError> set_aside_if_unreadable(const Path& path) {
  auto text = read_text(path);
  // No file means nothing to protect. A failed read does not return here; it falls through with
  // its error as the reason.
  if (text && !*text) return {};
  std::string why;
  if (!text) {
    why = text.error().to_string();
  } else {
    auto parsed = json::read_text<MachineState>(**text);
    if (parsed) return {};
    why = parsed.error().text();
  }
  // When the file cannot be moved aside, this returns the error and `save` stops before writing,
  // so the old content is not overwritten.
  MQ_ASSIGN_OR_RETURN(const Path aside, util::set_aside_unreadable(path));
  diagnostics::warned("[projects] " + shown(path) + " could not be read (" +
                      util::text::escaped_for_log(why) + "); it was kept as " + shown(aside));
  return {};
}

}  // namespace

// The enum value is the index into `view_names`, and reading casts the index back, so the order of
// the names must match the order of `ProjectView`.
std::string_view to_string(ProjectView view) { return view_names[static_cast<std::size_t>(view)]; }

json::Status read_json(json::Node node, ProjectView& out) {
  auto index = json::read_unit_variant(node, view_names);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<ProjectView>(*index);
  return {};
}

json::Status read_json(json::Node node, Folder& out) {
  return json::ObjectReader(node, "struct Folder").fields(out, folder_fields).accept_array_form().read();
}

json::Status read_json(json::Node node, MachineState& out) {
  return json::ObjectReader(node, "struct MachineState")
      .fields(out, state_fields)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        // Unknown keys are kept so that a load and save does not lose them. Nested keys are
        // sorted, and a repeated key keeps its last value.
        out.extra.insert_or_assign(std::string(key), json::to_sorted_json(value.value()));
        return {};
      })
      .read();
}

nlohmann::ordered_json to_json(const Folder& folder) { return json::write_fields(folder, folder_fields); }

nlohmann::ordered_json to_json(const MachineState& state) {
  nlohmann::ordered_json out = json::write_fields(state, state_fields);
  // Developments an older version embedded here are written back only while some are left.
  if (state.developments.empty()) out.erase("developments");
  for (const auto& [key, value] : state.extra) {
    // A field from the table wins over an extra of the same name, so stale extra data cannot
    // replace a current value.
    if (!out.contains(key)) out[key] = value;
  }
  return out;
}

// Keeps the project's own order, not that of `known`: threads t1, t2 with t2 known give t2. An
// empty `known` gives an empty result, whereas adopting a thread with an empty `known` drops
// nothing.
std::vector<std::string> MachineState::live_thread_ids(const std::vector<std::string>& known) const {
  std::vector<std::string> live;
  for (const auto& id : thread_ids) {
    if (std::ranges::find(known, id) != known.end()) live.push_back(id);
  }
  return live;
}

std::string temp_name(std::string_view name) { return util::fs::temp_name(name); }

std::expected<Path, CoreError> projects_dir() {
  MQ_ASSIGN_OR_RETURN(const Path home, paths::morvaquentis_home());
  return home / "projects";
}

std::expected<Path, CoreError> path_for(std::string_view id) {
  // The id becomes part of a path, so an unsuitable one is refused before any file is touched and
  // reported like a project that does not exist.
  if (!util::is_safe_file_id(id)) return std::unexpected(CoreError::project_missing(std::string(id)));
  MQ_ASSIGN_OR_RETURN(const Path dir, projects_dir());
  return dir / (std::string(id) + ".json");
}

std::expected<std::optional<MachineState>, CoreError> load(std::string_view id) {
  MQ_ASSIGN_OR_RETURN(const Path path, path_for(id));
  MQ_ASSIGN_OR_RETURN(const auto text, read_text(path));
  if (!text) return std::optional<MachineState>();
  auto state = json::read_text<MachineState>(*text);
  // The broken file stays in place here; the next `save` for this id moves it aside. Invalid UTF-8
  // does not reach this point, as `read_text` already returned it as an error.
  if (!state) {
    diagnostics::warned("[projects] " + shown(path) + " is unreadable, starting fresh: " +
                        util::text::escaped_for_log(state.error().text()));
    return std::optional<MachineState>();
  }
  if (auto engine_home = paths::quillaret_home()) {
    // True means the state was changed and has to be written back. If that save fails, the caller
    // still gets the migrated state and only a warning is logged.
    if (developments::migrate::move_to_catalog(*state, *engine_home / "developments")) {
      if (auto saved = save(*state); !saved) {
        diagnostics::warned("[projects] the moved developments could not be recorded: " +
                            util::text::escaped_for_log(saved.error().to_string()));
      }
    }
  }
  return std::optional<MachineState>(std::move(*state));
}

std::expected<void, CoreError> save(const MachineState& state) {
  MQ_ASSIGN_OR_RETURN(const Path path, path_for(state.id));
  if (auto made = util::fs::create_folders(path.parent_path()); !made) {
    return std::unexpected(util::to_core_error(made.error()));
  }
  // Must come before the write, which replaces whatever is at the path.
  MQ_TRY(set_aside_if_unreadable(path));
  return util::write_record_file(path, to_json(state), "project-" + state.id);
}

std::expected<void, CoreError> forget(std::string_view id) {
  MQ_ASSIGN_OR_RETURN(const Path path, path_for(id));
  // A file already gone counts as forgotten, so calling this twice succeeds.
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(CoreError::from_io(errno));
  return {};
}

std::expected<std::vector<MachineState>, CoreError> load_all() {
  MQ_ASSIGN_OR_RETURN(const Path dir, projects_dir());
  std::error_code error;
  std::filesystem::directory_iterator it(dir, error);
  if (error) {
    // The folder is first made by `save`, so on a new machine its absence means no projects, not a
    // failure.
    if (error == std::errc::no_such_file_or_directory) return std::vector<MachineState>{};
    return std::unexpected(CoreError::from_io(error));
  }
  std::vector<Path> files;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    // Takes only the last extension into account, so a file kept aside under a name such as
    // `p.json.unreadable-1` is not read as a state.
    if (it->path().extension() == ".json") files.push_back(it->path());
  }
  // A listing's own order changes as files are replaced; the name order does not.
  std::ranges::sort(files);
  std::vector<MachineState> states;
  for (const Path& file : files) {
    auto bytes = util::fs::read_file(file);
    // A bad file is left out alone and the remaining states are still returned. Unlike `load`,
    // this pass migrates nothing and writes nothing.
    if (!bytes || !util::utf8::is_valid(*bytes)) continue;
    auto state = json::read_text<MachineState>(*bytes);
    if (!state) {
      diagnostics::warned("[projects] skipping " + shown(file) + ": " + util::text::escaped_for_log(state.error().text()));
      continue;
    }
    states.push_back(std::move(*state));
  }
  return states;
}

std::expected<std::optional<std::string>, CoreError> project_of(std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto states, load_all());
  // When several projects list the thread, the first by file name is returned: `three.json` comes
  // before `two.json`.
  for (const auto& state : states) {
    if (std::ranges::find(state.thread_ids, thread_id) != state.thread_ids.end()) {
      return std::optional<std::string>(state.id);
    }
  }
  return std::optional<std::string>();
}

void sort_by_recency(std::vector<MachineState>& states) {
  std::ranges::stable_sort(states, [](const MachineState& a, const MachineState& b) {
    // States never opened go last. Two of them compare as equal, and the stable sort then keeps
    // their incoming order.
    if (!a.last_opened_at || !b.last_opened_at) return a.last_opened_at.has_value() && !b.last_opened_at;
    // Compares the times as text, which matches time order for timestamps of one fixed form:
    // `2026-03-01T00:00:00Z` sorts ahead of `2026-01-01T00:00:00Z`.
    return *a.last_opened_at > *b.last_opened_at;
  });
}

// Exists in memory only until the caller passes it to `save`; everything but the id and root keeps
// its default.
MachineState fresh(std::string id, std::string root) {
  MachineState state;
  state.id = std::move(id);
  state.root = std::move(root);
  return state;
}

}  // namespace mq::projects::machine
