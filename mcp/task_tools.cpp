// The five task-list tools: each reads its arguments, reads the general list afresh and answers
// from the list as read back after its writes.
#include "mcp/arguments.h"
#include "tasks/store.h"
#include "tasks/writers.h"
#include "util/result.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace mq::mcp::tools {
namespace {

using tasks::ThreadTask;
using TaskList = std::vector<ThreadTask>;

// These names must match the comparisons in `call`, which doesn't consult this array. A tool added
// only here passes `exists` and appears in `names`, yet `call` answers it with "unknown tool".
constexpr std::array<std::string_view, 5> tool_names = {"list_tasks", "get_task", "create_task",
                                                       "update_task", "set_task_state"};

// Builds the full JSON form of a task. The first five keys are present in every result, even with
// an empty description, while the later ones are left out when unset, so a reader must test for a
// missing key rather than for null.
Json task_json(const ThreadTask& task) {
  Json out = {{"id", task.id},
              {"title", task.text},
              {"description", task.description},
              {"state", tasks::name_of(task.state)},
              {"by", task.by}};
  if (!task.at.empty()) out["at"] = task.at;
  if (task.project) out["project"] = *task.project;
  if (task.priority) out["priority"] = tasks::name_of(*task.priority);
  if (task.identifiers) out["identifiers"] = *task.identifiers;
  return out;
}

// Derives the short form from `task_json`, so a field added there shows up in listings too. The
// description is swapped for a flag: a text of "abc" becomes `has_description: true`, an empty one
// `false`.
Json summary_json(const ThreadTask& task) {
  Json out = tools::task_json(task);
  out.erase("description");
  out["has_description"] = !task.description.empty();
  return out;
}

Json with_task(const ThreadTask& task) { return {{"ok", true}, {"task", tools::task_json(task)}}; }

std::expected<std::filesystem::path, ToolError> app() {
  auto dir = tasks::tasks_dir();
  if (!dir) return std::unexpected(translated(dir.error()));
  return *dir / "app.jsonl";
}

// Keeps the list together with the path it was read from, so that a later write goes to the same
// file without resolving the directory again.
struct Register {
  std::filesystem::path path;
  TaskList tasks;
};

// Stops at the first failure, whether in finding the directory or in reading the list. Store
// errors pass through `translated`, because callers return only `ToolError`.
std::expected<Register, ToolError> read_register() {
  auto path = app();
  if (!path) return std::unexpected(std::move(path.error()));
  auto tasks = tasks::read_list(*path);
  if (!tasks) return std::unexpected(translated(tasks.error()));
  return Register{.path = std::move(*path), .tasks = std::move(*tasks)};
}

// The pointer refers into `list` itself and owns nothing. The caller must keep that list alive and
// unchanged for as long as it uses the result.
std::expected<const ThreadTask*, ToolError> found(const TaskList& list, std::uint64_t id) {
  const auto it = std::find_if(list.begin(), list.end(),
                               [id](const ThreadTask& task) { return task.id == id; });
  if (it == list.end()) {
    return std::unexpected(
        fail("task_not_found", fmt::format("no task with id {} in the general task list", id)));
  }
  return &*it;
}

std::expected<Json, ToolError> list_tasks(const Json& given) {
  MQ_ASSIGN_OR_RETURN(auto args, arguments(given, {"project", "include_done", "limit"}));
  MQ_ASSIGN_OR_RETURN(auto project, string_field(*args, "project"));
  MQ_ASSIGN_OR_RETURN(auto include_done, boolean_field(*args, "include_done"));
  MQ_ASSIGN_OR_RETURN(auto limit, integer_field(*args, "limit", max_limit));
  // Limits only how many summaries are returned, not how many tasks are counted.
  const std::uint64_t most = limit.value_or(50);
  MQ_ASSIGN_OR_RETURN(auto listed, read_register());

  Json summaries = Json::array();
  std::uint64_t total = 0;
  // Newest first: the store lists tasks in the order of their add lines.
  for (auto it = listed.tasks.rbegin(); it != listed.tasks.rend(); ++it) {
    // A task with no project compares unequal to any given name, so a project filter drops it as
    // well.
    if (project && it->project != *project) continue;
    if (!include_done && it->state == tasks::TaskState::done) continue;
    // Counting goes on past the limit so that `total` covers every match. With the default of 50
    // and 60 matches, 50 summaries go out, `total` is 60 and `truncated` is true; with exactly 50
    // matches, 50 > 50 is false and nothing is marked as cut.
    if (total < most) summaries.push_back(summary_json(*it));
    ++total;
  }
  return Json{{"ok", true}, {"tasks", std::move(summaries)}, {"total", total},
              {"truncated", total > most}};
}

std::expected<Json, ToolError> get_task(const Json& given) {
  MQ_ASSIGN_OR_RETURN(auto args, arguments(given, {"id"}));
  MQ_ASSIGN_OR_RETURN(auto id, required_integer(*args, "id", max_id));
  MQ_ASSIGN_OR_RETURN(auto listed, read_register());
  MQ_ASSIGN_OR_RETURN(auto task, found(listed.tasks, id));
  return with_task(*task);
}

std::expected<Json, ToolError> create_task(const Json& given) {
  MQ_ASSIGN_OR_RETURN(auto args, arguments(given, {"title", "description", "project", "priority"}));
  MQ_ASSIGN_OR_RETURN(auto raw_title, required_string(*args, "title"));
  MQ_ASSIGN_OR_RETURN(auto title, checked_title(raw_title));
  MQ_ASSIGN_OR_RETURN(auto description, string_field(*args, "description"));
  if (description) {
    MQ_TRY(checked_description(*description));
  }
  MQ_ASSIGN_OR_RETURN(auto given_project, string_field(*args, "project"));
  const std::optional<std::string> project = project_of(given_project);
  // An explicit null has to be caught before `priority_field`, since for `update_task` null is a
  // valid request to remove the priority. Here there is nothing to remove yet.
  if (const auto it = args->find("priority"); it != args->end() && it->is_null()) {
    return std::unexpected(fail(
        "invalid_arguments",
        fmt::format("'priority' must be one of {}; null is only for removing it with update_task",
                    priority_names())));
  }
  MQ_ASSIGN_OR_RETURN(auto priority, priority_field(*args));
  MQ_ASSIGN_OR_RETURN(auto path, app());

  // The optional texts are passed as views into locals of this function, `project` among them, so
  // those must outlive the call.
  auto added = tasks::add_at_knowing_the_line(
      path, {.text = title,
             .description = description ? std::optional<std::string_view>(*description)
                                        : std::nullopt,
             .project = project ? std::optional<std::string_view>(*project) : std::nullopt,
             .priority = priority ? *priority : std::nullopt,
             .by = tasks::Author::agent});
  if (!added) return std::unexpected(translated(added.error()));
  // The new task is looked up in the list returned by the write. A miss here means something other
  // than an unknown id, so the `task_not_found` error from `found` is replaced: the line is
  // already written, and a blind retry could add the task twice.
  auto task = found(added->tasks, added->id);
  if (!task) {
    return std::unexpected(fail(
        "store_unavailable",
        "the task was written to the list but its id could not be confirmed (the line before it "
        "does not end in a newline); nothing was retried, so check the list before creating it "
        "again"));
  }
  return with_task(**task);
}

// Changes only the fields given. Title and description are saved in one write and priority in
// another, so a call can succeed in part.
std::expected<Json, ToolError> update_task(const Json& given) {
  MQ_ASSIGN_OR_RETURN(auto args, arguments(given, {"id", "title", "description", "priority"}));
  MQ_ASSIGN_OR_RETURN(auto id, required_integer(*args, "id", max_id));
  MQ_ASSIGN_OR_RETURN(auto title, string_field(*args, "title"));
  MQ_ASSIGN_OR_RETURN(auto description, string_field(*args, "description"));
  // Two levels of optional: the outer one tells whether a priority was given at all, the inner one
  // is empty when it is to be removed. Testing `priority` is therefore true for a removal too.
  MQ_ASSIGN_OR_RETURN(auto priority, priority_field(*args));
  if (!title && !description && !priority) {
    return std::unexpected(
        fail("nothing_to_update", "give 'title', 'description', 'priority' or several of them"));
  }
  MQ_ASSIGN_OR_RETURN(auto listed, read_register());
  // `current` points into `listed.tasks`, which is why the results of the writes go into the
  // separate `after`.
  MQ_ASSIGN_OR_RETURN(auto current, found(listed.tasks, id));

  TaskList after;
  if (!title && !description) {
    // Dereferencing `priority` relies on the check above: with neither title nor description
    // given, it must be set.
    auto written = tasks::set_priority_at(listed.path, id, *priority);
    if (!written) return std::unexpected(translated(written.error()));
    after = std::move(*written);
  } else {
    // `edit_at` takes both texts, so whichever was not given is filled in from the stored task.
    // The stored text goes through the same check as a new one, so changing only the description
    // can still fail on the title.
    MQ_ASSIGN_OR_RETURN(auto new_title, checked_title(title ? *title : current->text));
    const std::string new_description = description ? *description : current->description;
    MQ_TRY(checked_description(new_description));
    auto edited = tasks::edit_at(listed.path, id, new_title, new_description);
    if (!edited) return std::unexpected(translated(edited.error()));
    after = std::move(*edited);
    if (priority) {
      auto written = tasks::set_priority_at(listed.path, id, *priority);
      if (!written) {
        // The first write is not rolled back. The error keeps its other fields, and only its
        // message is extended to tell the caller which half was saved.
        ToolError error = translated(written.error());
        error.message =
            fmt::format("the title and description were saved, but the priority was not: {}",
                        error.message);
        return std::unexpected(std::move(error));
      }
      after = std::move(*written);
    }
  }
  // Looks the task up again, because `current` still shows it as it was before the writes.
  MQ_ASSIGN_OR_RETURN(auto task, found(after, id));
  return with_task(*task);
}

std::expected<Json, ToolError> set_task_state(const Json& given) {
  MQ_ASSIGN_OR_RETURN(auto args, arguments(given, {"id", "state"}));
  MQ_ASSIGN_OR_RETURN(auto id, required_integer(*args, "id", max_id));
  MQ_ASSIGN_OR_RETURN(auto state_name, required_string(*args, "state"));
  const auto state = tasks::state_named(state_name);
  if (!state) {
    return std::unexpected(
        fail("invalid_arguments", fmt::format("'state' must be one of {}", state_names())));
  }
  MQ_ASSIGN_OR_RETURN(auto listed, read_register());
  // Only the check matters here, not the pointer: an unknown id ends the call with
  // `task_not_found` before anything is written.
  MQ_TRY(found(listed.tasks, id));
  auto written = tasks::set_state_at(listed.path, id, *state);
  if (!written) return std::unexpected(translated(written.error()));
  MQ_ASSIGN_OR_RETURN(auto task, found(*written, id));
  return with_task(*task);
}

}  // namespace

bool exists(std::string_view name) {
  return std::find(tool_names.begin(), tool_names.end(), name) != tool_names.end();
}

// Joins the names in array order, putting the separator before each one but the first:
// "list_tasks, get_task, ...".
std::string names() {
  std::string out;
  for (std::string_view name : tool_names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Passes the arguments on unchecked, as each tool validates its own. An unknown name comes back as
// an ordinary `invalid_arguments` error, so calling `exists` first is not required.
std::expected<Json, ToolError> call(std::string_view name, const Json& arguments) {
  if (name == "list_tasks") return list_tasks(arguments);
  if (name == "get_task") return get_task(arguments);
  if (name == "create_task") return create_task(arguments);
  if (name == "update_task") return update_task(arguments);
  if (name == "set_task_state") return set_task_state(arguments);
  return std::unexpected(fail("invalid_arguments", fmt::format("unknown tool '{}'", name)));
}

}  // namespace mq::mcp::tools
