// Export and import of a project's tasks of the general list as a portable document (format
// "morvaquentis-tasks", version 1). Any thread; no lock guards the list file: every write is one
// appended line, and an imported task's id comes from the position its own append returned.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tasks/model.h"
#include "util/core_error.h"
#include "util/json_value.h"

namespace mq::tasks {

// One task read from a document: the title trimmed, the description exactly as written.
struct IncomingTask {
  std::string title;
  std::string description;
  TaskState state = TaskState::pending;
  std::optional<TaskPriority> priority;
  friend bool operator==(const IncomingTask&, const IncomingTask&) = default;
};

struct TasksExported {
  std::string path;  // invalid UTF-8 replaced
  std::uint64_t count = 0;
};
struct TasksImported {
  std::vector<ThreadTask> tasks;
  std::uint64_t added = 0;
  std::uint64_t skipped = 0;
};
// {path, count}; {tasks, added, skipped}.
void to_json(nlohmann::ordered_json& json, const TasksExported& exported);
void to_json(nlohmann::ordered_json& json, const TasksImported& imported);

struct ExportDocument {
  std::string bytes;
  std::uint64_t count = 0;
};

// The document of the tasks of `list_file` whose project is exactly `project`, every state, in
// list order: pretty-printed, two spaces, one final line feed. Fails when the list is refused
// (see read_list).
[[nodiscard]] std::expected<ExportDocument, CoreError> export_document(const std::filesystem::path& list_file,
                                                                       std::string_view project);

// Asks where to save (the suggested name given); none when the user cancelled.
using ChooseDestination =
    std::function<std::expected<std::optional<std::string>, CoreError>(const std::string& suggested)>;

// Composes the document first, then asks for the destination, then writes the file through a
// temporary renamed over it (a failed write leaves an existing file as it was). None when the
// dialog was cancelled. ioError "no se pudo escribir la exportación en «{}»: {}" for the write;
// the dialog's own failures pass on.
[[nodiscard]] std::expected<std::optional<TasksExported>, CoreError> export_to(const std::filesystem::path& list_file,
                                                                               std::string_view project,
                                                                               const std::string& suggested,
                                                                               const ChooseDestination& choose);

// The tasks of a parsed document, or tasksImportInvalid with the first failed check's text.
[[nodiscard]] std::expected<std::vector<IncomingTask>, CoreError> parse_document(const util::json::Value& document);

// Parses `content` (tasksImportInvalid "el fichero no es JSON: {}" first), checks the whole
// document, then appends each task the project does not already hold (same title and
// description): its add line, and a state line when it is not pending, all under one hold of the
// list's lock, under which what the project holds is read too. A list without room for them all is refused with nothing written; a write that
// fails part-way ends the import with ioError "la importación se cortó después de {} tareas, que
// se quedan en la lista: {}"; what was added stays.
[[nodiscard]] std::expected<TasksImported, CoreError> import_at(const std::filesystem::path& list_file,
                                                                std::string_view project, std::string_view content);

}  // namespace mq::tasks
