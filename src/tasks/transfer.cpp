// The task export document: composing, checking and importing it.
#include "tasks/transfer.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

#include "tasks/store.h"
#include "tasks/writers.h"
#include "util/fs.h"
#include "util/result.h"
#include "util/json.h"
#include "util/json_find.h"
#include "util/text.h"
#include "util/utf8.h"

namespace mq::tasks {
namespace {

// export_document writes both values and parse_document demands exactly the same ones, so changing
// either makes documents already exported unreadable here.
constexpr std::string_view format_name = "morvaquentis-tasks";
constexpr std::uint64_t format_version = 1;

CoreError invalid(std::string text) { return CoreError::tasks_import_invalid(std::move(text)); }

// `n` is the task's position in the document counted from 1, as the user sees it.
CoreError field_problem(std::size_t n, std::string_view key, std::string_view problem) {
  return invalid(fmt::format("la tarea {}: «{}» {}", n, key, problem));
}

std::string too_long(std::size_t max) { return fmt::format("pasa de {} caracteres", max); }

// A task without a project matches nothing, not even an empty `project`.
bool in_project(const ThreadTask& task, std::string_view project) { return task.project && *task.project == project; }

// Members are checked in the order title, description, state, priority, and the first failure is
// the one reported. Members with other names are ignored.
std::expected<IncomingTask, CoreError> incoming(const util::json::Value& element, std::size_t n) {
  if (element.if_object() == nullptr) return std::unexpected(invalid(fmt::format("la tarea {} no es un objeto", n)));
  IncomingTask task;

  const util::json::Value* title = util::json::find_member(element, "title");
  if (title == nullptr) return std::unexpected(field_problem(n, "title", "falta"));
  if (title->if_string() == nullptr) return std::unexpected(field_problem(n, "title", "tiene que ser texto"));
  // Trimming comes before the empty and length checks, so a title of spaces counts as empty and
  // spaces around a title of 500 characters do not push it over the limit. The trimmed form is
  // also what import_at compares with the list.
  task.title = std::string(util::text::trim(*title->if_string()));
  if (task.title.empty()) return std::unexpected(field_problem(n, "title", "está vacío"));
  if (util::utf8::count_chars(task.title) > max_text_chars) {
    return std::unexpected(field_problem(n, "title", too_long(max_text_chars)));
  }

  const util::json::Value* description = util::json::find_member(element, "description");
  // A missing description and a null one both leave it empty; priority is treated the same way.
  // State has no such default: null there fails as not being text.
  if (description != nullptr && !description->is_null()) {
    if (description->if_string() == nullptr) {
      return std::unexpected(field_problem(n, "description", "tiene que ser texto"));
    }
    task.description = *description->if_string();
    if (util::utf8::count_chars(task.description) > max_description_chars) {
      return std::unexpected(field_problem(n, "description", too_long(max_description_chars)));
    }
  }

  const util::json::Value* state = util::json::find_member(element, "state");
  if (state == nullptr) return std::unexpected(field_problem(n, "state", "falta"));
  if (state->if_string() == nullptr) return std::unexpected(field_problem(n, "state", "tiene que ser texto"));
  const auto named_state = state_named(*state->if_string());
  if (!named_state) {
    return std::unexpected(field_problem(n, "state", fmt::format("«{}» no es un estado", *state->if_string())));
  }
  task.state = *named_state;

  const util::json::Value* priority = util::json::find_member(element, "priority");
  if (priority != nullptr && !priority->is_null()) {
    if (priority->if_string() == nullptr) return std::unexpected(field_problem(n, "priority", "tiene que ser texto"));
    task.priority = priority_named(*priority->if_string());
    // An unknown name must stop here, or it would pass for a task that simply has no priority.
    if (!task.priority) {
      return std::unexpected(
          field_problem(n, "priority", fmt::format("«{}» no es una prioridad", *priority->if_string())));
    }
  }
  return task;
}

// Anything that does not read as an unsigned integer shows as "ninguna": a missing version, "1" as
// text, 1.0 or -1. A version 2 is shown as 2.
std::string version_shown(const util::json::Value* version) {
  if (version != nullptr && version->if_unsigned() != nullptr) return std::to_string(*version->if_unsigned());
  return "ninguna";
}

}  // namespace

// nlohmann finds to_json by argument-dependent lookup, so it has to stay in the namespace of the
// type it converts.
void to_json(nlohmann::ordered_json& json, const TasksExported& exported) {
  json = nlohmann::ordered_json{{"path", exported.path}, {"count", exported.count}};
}

void to_json(nlohmann::ordered_json& json, const TasksImported& imported) {
  json = nlohmann::ordered_json{
      {"tasks", tasks_json(imported.tasks)}, {"added", imported.added}, {"skipped", imported.skipped}};
}

std::expected<ExportDocument, CoreError> export_document(const std::filesystem::path& list_file,
                                                         std::string_view project) {
  MQ_ASSIGN_OR_RETURN(const auto listed, read_list(list_file));
  nlohmann::ordered_json tasks = nlohmann::ordered_json::array();
  for (const auto& task : listed) {
    if (!in_project(task, project)) continue;
    nlohmann::ordered_json one{{"title", task.text}};
    // Description and priority are left out when unset instead of written as empty or null;
    // incoming() reads the absence back as the same value. The ordered JSON type keeps the members
    // in the order they are set here, which makes the exported bytes predictable.
    if (!task.description.empty()) one["description"] = task.description;
    one["state"] = name_of(task.state);
    if (task.priority) one["priority"] = name_of(*task.priority);
    tasks.push_back(std::move(one));
  }
  // Taken before `tasks` is moved into the document below.
  const std::uint64_t count = tasks.size();
  const nlohmann::ordered_json document{
      {"format", format_name}, {"version", format_version}, {"tasks", std::move(tasks)}};
  return ExportDocument{util::json::write(document, util::json::Layout::pretty) + "\n", count};
}

std::expected<std::optional<TasksExported>, CoreError> export_to(const std::filesystem::path& list_file,
                                                                 std::string_view project,
                                                                 const std::string& suggested,
                                                                 const ChooseDestination& choose) {
  // Composing first means that a list that cannot be read fails before the user is asked anything.
  MQ_ASSIGN_OR_RETURN(const ExportDocument document, export_document(list_file, project));
  MQ_ASSIGN_OR_RETURN(const auto chosen, choose(suggested));
  // Cancelling is a success that holds nothing, so callers must look at the inner optional as well
  // as at the error.
  if (!chosen) return std::optional<TasksExported>();
  // Only for messages and the result. The write below uses the chosen path as it came, because a
  // name with invalid UTF-8 would turn into a different file once decoded.
  const std::string shown = util::utf8::decode_lossy(*chosen);
  // Through a temporary and a rename: a write that fails part-way must not cost the user the
  // file that was there.
  if (auto written = util::fs::replace_file(*chosen, document.bytes); !written) {
    return std::unexpected(CoreError::io_error(
        fmt::format("no se pudo escribir la exportación en «{}»: {}", shown, written.error().description())));
  }
  return std::optional<TasksExported>(TasksExported{shown, document.count});
}

std::expected<std::vector<IncomingTask>, CoreError> parse_document(const util::json::Value& document) {
  if (document.if_object() == nullptr) return std::unexpected(invalid("el fichero no es un objeto JSON"));
  const util::json::Value* format = util::json::find_member(document, "format");
  // The format is checked before the version, so a JSON file of another kind is told what it is
  // not, rather than that its version is wrong.
  if (format == nullptr || format->if_string() == nullptr || *format->if_string() != format_name) {
    return std::unexpected(
        invalid(fmt::format("no es una exportación de tareas: «format» tiene que ser «{}»", format_name)));
  }
  const util::json::Value* version = util::json::find_member(document, "version");
  if (version == nullptr || version->if_unsigned() == nullptr || *version->if_unsigned() != format_version) {
    return std::unexpected(invalid(fmt::format("la versión del fichero es {} y esta aplicación entiende la {}",
                                               version_shown(version), format_version)));
  }
  const util::json::Value* tasks = util::json::find_member(document, "tasks");
  if (tasks == nullptr || tasks->if_array() == nullptr) {
    return std::unexpected(invalid("«tasks» tiene que ser una lista"));
  }
  std::vector<IncomingTask> incoming_tasks;
  std::size_t n = 0;
  for (const auto& element : *tasks->if_array()) {
    // Incremented before the call, so the first task is number 1. One refused task refuses the
    // whole document: the tasks already collected are dropped with the return.
    MQ_ASSIGN_OR_RETURN(auto task, incoming(element, ++n));
    incoming_tasks.push_back(std::move(task));
  }
  return incoming_tasks;
}

std::expected<TasksImported, CoreError> import_at(const std::filesystem::path& list_file, std::string_view project,
                                                  std::string_view content) {
  auto parsed = util::json::parse(content);
  if (!parsed) return std::unexpected(invalid(fmt::format("el fichero no es JSON: {}", parsed.error().text())));
  // Everything in the document is checked before any line is made, so a mistake in the last task
  // still leaves the list untouched.
  MQ_ASSIGN_OR_RETURN(const auto incoming_tasks, parse_document(parsed->root()));

  // The add lines are made before the list is touched, so a task the writer refuses leaves the
  // list as it was. Which tasks the project already holds, and the ids of the state lines, wait for
  // the list's lock: two imports of one document at once must not both find its tasks missing.
  struct Adding {
    // The finished line, without an id: a task's id is the number of the line it lands on, which
    // compose alone knows.
    std::string add;
    TaskState state;
    // Title and description, in the same form as the pairs in `held`.
    std::pair<std::string, std::string> key;
  };
  std::vector<Adding> candidates;
  for (const auto& task : incoming_tasks) {
    // The project comes from the caller, never from the document, so tasks exported from one
    // project can be imported into another. The author is the user for every imported task.
    NewTask add{.text = task.title, .project = project, .priority = task.priority, .by = Author::user};
    if (!task.description.empty()) add.description = task.description;
    MQ_ASSIGN_OR_RETURN(std::string line, add_line(add));
    // State and priority are not part of the key: a task already held with another state is
    // skipped and keeps the state it has.
    candidates.push_back(Adding{.add = std::move(line), .state = task.state, .key = {task.title, task.description}});
  }
  TasksImported imported;
  // How many of the lines each added task's last one is, to count the tasks a failed write left whole.
  std::vector<std::size_t> last_line_of_task;
  // The whole import is one hold of the list's lock: another writer can neither come between an
  // add line and its state line nor take the room the import was measured for.
  const auto compose = [&](const std::vector<ThreadTask>& listed, std::uint64_t first_line) {
    // Built from the list as it stands under the lock. It is not extended while the candidates are
    // walked, so two equal tasks inside one document are both added.
    std::set<std::pair<std::string, std::string>> held;
    for (const auto& task : listed) {
      if (in_project(task, project)) held.emplace(task.text, task.description);
    }
    std::vector<std::string> lines;
    for (const Adding& task : candidates) {
      if (held.contains(task.key)) {
        // compose changes `imported` and `last_line_of_task` outside itself, so the counts are
        // right for one call per import.
        ++imported.skipped;
        continue;
      }
      const std::uint64_t id = first_line + lines.size();
      lines.push_back(task.add);
      // A freshly added task is pending already, so only other states need a second line. It must
      // follow its add line, whose id it names.
      if (task.state != TaskState::pending) lines.push_back(state_line(id, task.state));
      last_line_of_task.push_back(lines.size());
    }
    return lines;
  };
  LinesAppended appended;
  // With no candidates nothing is appended, `appended` keeps its defaults, and the list is still
  // read for the result.
  if (!candidates.empty()) {
    MQ_ASSIGN_OR_RETURN(appended, append_lines(list_file, compose));
  }
  imported.added = static_cast<std::uint64_t>(
      std::ranges::count_if(last_line_of_task, [&](std::size_t last) { return last <= appended.whole; }));
  // Checked after the count because the message tells how many tasks stayed in the list.
  if (appended.failed) {
    return std::unexpected(CoreError::io_error(fmt::format(
        "la importación se cortó después de {} tareas, que se quedan en la lista: {}", imported.added,
        appended.failed->to_string())));
  }
  // Read again after the append, so the result carries the tasks of every project in the list,
  // with their final ids and states.
  MQ_ASSIGN_OR_RETURN(imported.tasks, read_list(list_file));
  return imported;
}

}  // namespace mq::tasks
