// Task-list writers: checks, line composing and the read-back after each append.
#include "tasks/writers.h"

#include "tasks/entry.h"
#include "tasks/failure.h"
#include "tasks/store.h"
#include "util/text.h"
#include "util/utf8.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

namespace mq::tasks {
namespace {

using Json = nlohmann::json;  // sorted keys: lines list their keys in ascending byte order

// Starts a line that acts on an existing task: the time, the task's id and the operation. The
// caller then adds its own key. add_line doesn't use it, because a new task has no id until its
// line has a place in the file.
Json line_of(std::string_view op, std::uint64_t id) {
  Json line = Json::object();
  line["at"] = now_iso8601();
  line["id"] = id;
  line["op"] = op;
  return line;
}

// Drops the position append returns, since the id is already in the line. An error from read_list
// arrives after the line was written, so a failure here doesn't mean the file is unchanged.
std::expected<TaskList, CoreError> append_and_reload(const Path& path, const Json& line) {
  auto position = append(path, compose_line(line));
  if (!position) return std::unexpected(std::move(position.error()));
  return read_list(path);
}

}  // namespace

std::expected<std::string, CoreError> checked_text(std::string_view raw) {
  // The trimmed view still points into the caller's buffer; the std::string built at the end is
  // what lets the result outlive it.
  const std::string_view trimmed = util::text::trim(raw);
  if (trimmed.empty()) {
    return std::unexpected(failure::text_invalid("una tarea sin texto no dice nada"));
  }
  // Counts characters, not bytes, and only after trimming: 500 three-byte characters take 1,500
  // bytes and pass, even with blanks around them.
  if (util::utf8::count_chars(trimmed) > max_text_chars) {
    return std::unexpected(failure::text_invalid(
        fmt::format("el texto de una tarea no puede pasar de {} caracteres", max_text_chars)));
  }
  return std::string(trimmed);
}

// Unlike the text, the description isn't trimmed: blanks count towards the limit, and an empty one
// passes.
std::expected<void, CoreError> checked_description(std::string_view description) {
  if (util::utf8::count_chars(description) > max_description_chars) {
    return std::unexpected(failure::description_invalid(fmt::format(
        "la descripción de una tarea no puede pasar de {} caracteres", max_description_chars)));
  }
  return {};
}

std::expected<TaskPriority, CoreError> checked_priority(std::string_view name) {
  if (auto priority = priority_named(name)) return *priority;
  return std::unexpected(failure::priority_invalid(
      fmt::format("«{}» no es una prioridad: tiene que ser low, medium, high", name)));
}

// add_line runs the checks, so a refused task returns before append is reached and the file stays
// as it was.
std::expected<std::uint64_t, CoreError> write_add(const Path& path, const NewTask& task) {
  auto line = add_line(task);
  if (!line) return std::unexpected(std::move(line.error()));
  return append(path, *line);
}

std::expected<std::string, CoreError> add_line(const NewTask& task) {
  auto checked = checked_text(task.text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  Json line = Json::object();
  line["op"] = "add";
  line["text"] = std::move(*checked);
  line["by"] = task.by == Author::agent ? "agent" : "user";
  line["at"] = now_iso8601();
  if (task.description) {
    // The text was checked first, so when both are wrong the caller gets the text error.
    if (auto ok = checked_description(*task.description); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    // An empty description writes no key, so empty and none give the same line. edit_at does write
    // an empty one, because there it has to replace an earlier value.
    if (!task.description->empty()) line["description"] = *task.description;
  }
  if (task.project && !task.project->empty()) line["project"] = *task.project;
  if (task.priority) line["priority"] = name_of(*task.priority);
  return compose_line(line);
}

// set_state_at appends this same string, so both share one format. The time is taken when the line
// is composed, not when it is appended.
std::string state_line(std::uint64_t id, TaskState state) {
  Json line = line_of("state", id);
  line["state"] = name_of(state);
  return compose_line(line);
}

std::expected<Added, CoreError> add_at_knowing_the_line(const Path& path, const NewTask& task) {
  auto position = write_add(path, task);
  if (!position) return std::unexpected(std::move(position.error()));
  // Counts up to the position of this very append, so lines other writers add afterwards don't
  // change the id. With two lines already in the file, the new one ends at the third line end and
  // gets id 3.
  auto id = line_number_at(path, *position);
  if (!id) return std::unexpected(std::move(id.error()));
  auto tasks = read_list(path);
  if (!tasks) return std::unexpected(std::move(tasks.error()));
  return Added{.id = *id, .tasks = std::move(*tasks)};
}

std::expected<TaskList, CoreError> set_done_at(const Path& path, std::uint64_t id, bool done) {
  Json line = line_of("done", id);
  line["done"] = done;
  return append_and_reload(path, line);
}

std::expected<TaskList, CoreError> set_state_at(const Path& path, std::uint64_t id,
                                                TaskState state) {
  auto position = append(path, state_line(id, state));
  if (!position) return std::unexpected(std::move(position.error()));
  return read_list(path);
}

std::expected<TaskList, CoreError> set_priority_at(const Path& path, std::uint64_t id,
                                                   std::optional<TaskPriority> priority) {
  Json line = line_of("priority", id);
  // The key is written even without a value, since null is what removes the priority. Both
  // branches are wrapped in Json to give the conditional one type.
  line["priority"] = priority ? Json(name_of(*priority)) : Json(nullptr);
  return append_and_reload(path, line);
}

std::expected<TaskList, CoreError> set_realized_at(const Path& path, std::uint64_t id,
                                                   std::string_view development) {
  Json line = line_of("realized", id);
  line["development"] = development;
  return append_and_reload(path, line);
}

std::expected<TaskList, CoreError> set_identifiers_at(const Path& path, std::uint64_t id,
                                                      const std::vector<std::string>& identifiers) {
  if (identifiers.size() > max_identifiers) {
    return std::unexpected(failure::identifiers_invalid(fmt::format(
        "una tarea no puede llevar más de {} identificadores", max_identifiers)));
  }
  // Runs before the line is built, so one bad identifier refuses the whole list. 100 characters
  // pass and 101 don't; the message quotes the first 20 characters, cut by character so that no
  // multi-byte one is split.
  for (const std::string& identifier : identifiers) {
    if (util::utf8::count_chars(identifier) <= max_identifier_chars) continue;
    return std::unexpected(failure::identifiers_invalid(
        fmt::format("un identificador no puede pasar de {} caracteres: «{}…»",
                    max_identifier_chars, util::utf8::first_chars(identifier, 20))));
  }
  Json line = line_of("identifiers", id);
  line["identifiers"] = identifiers;
  return append_and_reload(path, line);
}

// Dropping appends a line too. Ids are line numbers, so deleting the task's own line would shift
// the id of each later task.
std::expected<TaskList, CoreError> drop_at(const Path& path, std::uint64_t id) {
  return append_and_reload(path, line_of("drop", id));
}

std::expected<TaskList, CoreError> edit_at(const Path& path, std::uint64_t id,
                                           std::string_view raw_text,
                                           std::string_view description) {
  auto checked = checked_text(raw_text);
  if (!checked) return std::unexpected(std::move(checked.error()));
  if (auto ok = checked_description(description); !ok) return std::unexpected(std::move(ok.error()));
  Json line = line_of("edit", id);
  line["text"] = std::move(*checked);
  line["description"] = description;
  return append_and_reload(path, line);
}

// Works from one read taken at the start: a task added by another writer during the loop gets no
// assign line, though the final read may list it. Calling again appends nothing for tasks that
// already have a project.
std::expected<TaskList, CoreError> adopt_at(const Path& path, std::string_view project) {
  auto before = read_list(path);
  if (!before) return std::unexpected(std::move(before.error()));
  for (const ThreadTask& task : *before) {
    if (task.project) continue;
    Json line = line_of("assign", task.id);
    line["project"] = project;
    auto position = append(path, compose_line(line));
    if (!position) return std::unexpected(std::move(position.error()));
  }
  return read_list(path);
}

void forget(std::string_view thread_id) {
  const auto path = path_for(thread_id);
  // Ids that path_for refuses, such as "app" or "..", end here, so nothing is removed for them.
  if (!path) return;
  std::error_code ignored;
  // The error_code overload reports a filesystem failure through its argument instead of throwing.
  std::filesystem::remove(*path, ignored);
}

}  // namespace mq::tasks
