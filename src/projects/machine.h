// The per-machine state of a project, `<application home>/projects/<id>.json`: where the folder is
// on this machine, which threads and developments the project lists, how its rail is shown,
// whether it is open and when it was last opened.
//
// No lock is held here and nothing is cached; callers that read, change and save a state serialize
// that sequence themselves (the project registry's lifecycle lock). Every write replaces the file
// by a rename, so `load_all` beside a writer sees a whole old or new file. Any thread may call.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "developments/model.h"
#include "util/core_error.h"
#include "util/json.h"

namespace mq::projects::machine {

using Path = std::filesystem::path;

// How the rail shows a project. Travels as "flat" or "folders".
enum class ProjectView { flat, folders };
[[nodiscard]] std::string_view to_string(ProjectView view);
[[nodiscard]] util::json::Status read_json(util::json::Node node, ProjectView& out);

// A folder of the project's rail. Unlike the other records of the project files it keeps no
// unknown keys; it also reads from the array form [id, name, threadIds?].
struct Folder {
  std::string id;
  std::string name;
  std::vector<std::string> thread_ids;
  friend bool operator==(const Folder&, const Folder&) = default;
};

struct MachineState {
  std::string id;
  std::string root;
  std::vector<std::string> thread_ids;
  std::vector<Folder> folders;
  std::vector<std::string> development_ids;
  // Records an older version kept here; moved to the catalog on load, except those that failed.
  std::vector<developments::model::Development> developments;
  std::vector<std::string> order;
  std::optional<ProjectView> view;
  std::optional<std::string> active_thread;
  bool open = false;
  std::optional<std::string> last_opened_at;
  std::map<std::string, nlohmann::json> extra;
  friend bool operator==(const MachineState&, const MachineState&) = default;

  [[nodiscard]] Path root_path() const { return Path(root); }
  // The ids of `thread_ids` that `known` holds, in stored order.
  [[nodiscard]] std::vector<std::string> live_thread_ids(const std::vector<std::string>& known) const;
};

[[nodiscard]] util::json::Status read_json(util::json::Node node, Folder& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, MachineState& out);
[[nodiscard]] nlohmann::ordered_json to_json(const Folder& folder);
[[nodiscard]] nlohmann::ordered_json to_json(const MachineState& state);

// The name of a temporary file for an atomic replace: "." name "." pid "." counter ".tmp", the
// counter one process-wide atomic number shared by every project file written.
[[nodiscard]] std::string temp_name(std::string_view name);

// `<application home>/projects`; noHomeDir without a home. Not created here.
[[nodiscard]] std::expected<Path, CoreError> projects_dir();

// `<projects folder>/<id>.json`. An id that cannot name a file there (empty, "." or "..", or
// holding '/', '\\' or NUL) is refused with projectMissing, so no operation leaves the folder.
[[nodiscard]] std::expected<Path, CoreError> path_for(std::string_view id);

// The state, or none when there is no file or it is unreadable (warned). Records embedded by an
// older version are moved to the developments catalog and the state saved at once (a failed save
// only warned). Errors: those of path_for, noHomeDir, ioError (also for text that is not UTF-8).
[[nodiscard]] std::expected<std::optional<MachineState>, CoreError> load(std::string_view id);

// Writes the state atomically. A file there that cannot be parsed is first renamed aside to
// `<id>.json.unreadable-<UTC time>` (warned), so another version's state is never lost.
[[nodiscard]] std::expected<void, CoreError> save(const MachineState& state);

// Removes the state file; a missing file is success.
[[nodiscard]] std::expected<void, CoreError> forget(std::string_view id);

// Every readable state, in file-name order; unreadable ones warned and skipped; only names ending
// exactly in ".json" are read. A missing folder gives none.
[[nodiscard]] std::expected<std::vector<MachineState>, CoreError> load_all();

// The id of the first state (in load_all order) whose `threadIds` holds the thread.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> project_of(std::string_view thread_id);

// Sorts by `lastOpenedAt`, newest first (texts compared byte by byte), states without one last;
// stable.
void sort_by_recency(std::vector<MachineState>& states);

// A new state: the id and root, every list empty, closed, never opened.
[[nodiscard]] MachineState fresh(std::string id, std::string root);

}  // namespace mq::projects::machine
