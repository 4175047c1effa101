// Command handlers of tasks and delivery: the general task list, the thread registers and the
// delivery switches.
#include "commands/install.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "delivery/deliver.h"
#include "delivery/state.h"
#include "diagnostics/diagnostics.h"
#include "paths/paths.h"
#include "tasks/lookups.h"
#include "tasks/store.h"
#include "tasks/writers.h"
#include "threads/catalog.h"
#include "threads/registry.h"
#include "util/json_read.h"
#include "util/result.h"

namespace mq::tasks {

// The state names "pending", "planned", "implementing" and "done"; any other is refused.
util::json::Status read_json(util::json::Node node, TaskState& out) {
  // The position in this list is cast straight to TaskState, so the order must stay that of the
  // enumerators: "implementing" is 2.
  static constexpr std::string_view names[] = {"pending", "planned", "implementing", "done"};
  auto index = util::json::read_unit_variant(node, names);
  // On a refused name, out keeps the value it had.
  if (!index) return std::unexpected(std::move(index).error());
  out = static_cast<TaskState>(*index);
  return {};
}

}  // namespace mq::tasks

namespace mq::commands {
namespace {

using lib::App;
using lib::Args;
using lib::Result;
using tasks::delivery::Delivery;

Result list(const std::vector<tasks::ThreadTask>& tasks) { return tasks::tasks_json(tasks); }
// Lets a handler end in one store call: an error passes through unchanged, and a list becomes the
// JSON answer.
Result listed(std::expected<std::vector<tasks::ThreadTask>, CoreError> tasks) {
  if (!tasks) return std::unexpected(std::move(tasks).error());
  return list(*tasks);
}

// Absent or null: no priority; a name other than the three is refused.
std::expected<std::optional<tasks::TaskPriority>, CoreError> priority_of(const std::optional<std::string>& name) {
  // This nullopt is a success that carries no priority, not an error; callers hand it on to the
  // store as it is.
  if (!name) return std::nullopt;
  MQ_ASSIGN_OR_RETURN(const auto priority, tasks::checked_priority(*name));
  return priority;
}

// The register writers and the listening switch store nothing for an id that names no thread: a
// register or a delivery entry made for it would be found by nothing and stay for ever. They
// answer as if the thread had nothing to change.
bool names_no_thread(App& app, std::string_view thread_id) {
  return app.get<threads::registry::ThreadRegistry>().names_no_thread(thread_id);
}

// The answer of a register writer for an id that names no thread: its own argument checks
// (`check`) fail as they would, and the register is answered as it is, with nothing written.
template <class Check>
Result unwritten(std::string_view thread_id, Check&& check) {
  // The order decides which error the caller sees: first an id that gives no path, then the
  // arguments, then a register that cannot be read.
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  MQ_TRY(check());
  return listed(tasks::read_list(path));
}

// For the writers whose arguments are fully checked once they are parsed; it fills the check that
// unwritten asks for.
std::expected<void, CoreError> no_check() { return {}; }

// The checks of an add or an edit: the text, then the description when there is one.
std::expected<void, CoreError> text_checks(std::string_view text, const std::optional<std::string>& description) {
  // The text is checked first, so when both are bad the error is about the text.
  MQ_TRY(tasks::checked_text(text));
  if (description) MQ_TRY(tasks::checked_description(*description));
  return {};
}

// The user acted in the thread: a halted delivery resumes.
void gesture(App& app, std::string_view thread_id) {
  // The announcement goes out only when the gesture reports true, so an ordinary edit does not
  // send one.
  if (app.get<Delivery>().gesture(thread_id)) tasks::delivery::announce_delivery(app, thread_id);
}

// --- The general list --------------------------------------------------------------------------

Result tasks_load(App&, const Args&) {
  // The handlers of this section work on the single register at app_path. They belong to no
  // thread, so they make no delivery gesture and do not ask whether a thread exists.
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  return listed(tasks::read_list(path));
}

Result task_read(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  MQ_ASSIGN_OR_RETURN(const auto all, tasks::read_list(path));
  const auto task = std::ranges::find(all, id, &tasks::ThreadTask::id);
  // An unknown id is answered with JSON null, not with an error.
  if (task == all.end()) return nlohmann::ordered_json();
  return tasks::task_json(*task);
}

Result task_add(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto text, args.required<std::string>("text"));
  MQ_ASSIGN_OR_RETURN(const auto description, args.optional<std::string>("description"));
  MQ_ASSIGN_OR_RETURN(const auto project, args.optional<std::string>("project"));
  MQ_ASSIGN_OR_RETURN(const auto priority_name, args.optional<std::string>("priority"));
  // The priority name is checked before anything is written, so a refused name leaves the list as
  // it was.
  MQ_ASSIGN_OR_RETURN(const auto priority, priority_of(priority_name));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  MQ_TRY(tasks::write_add(path, {.text = text,
                                 .description = description,
                                 .project = project,
                                 .priority = priority,
                                 .by = tasks::Author::user}));
  // The list is read again after the write, so the answer may also hold what another writer added
  // in between.
  return listed(tasks::read_list(path));
}

Result task_edit(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto text, args.required<std::string>("text"));
  // Required here though optional in task_add: an edit always states the description it wants.
  MQ_ASSIGN_OR_RETURN(const auto description, args.required<std::string>("description"));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  return listed(tasks::edit_at(path, id, text, description));
}

Result task_done(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto done, args.required<bool>("done"));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  return listed(tasks::set_done_at(path, id, done));
}

Result task_drop(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  return listed(tasks::drop_at(path, id));
}

Result task_state(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  // The name is turned into a TaskState by read_json above, so an unknown state is refused before
  // the store is touched.
  MQ_ASSIGN_OR_RETURN(const auto state, args.required<tasks::TaskState>("state"));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  return listed(tasks::set_state_at(path, id, state));
}

Result task_priority(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto priority_name, args.optional<std::string>("priority"));
  // A missing or null priority reaches the store as an empty optional; this is how a caller asks
  // for no priority.
  MQ_ASSIGN_OR_RETURN(const auto priority, priority_of(priority_name));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  return listed(tasks::set_priority_at(path, id, priority));
}

Result task_realized(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto development, args.required<std::string>("developmentId"));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  return listed(tasks::set_realized_at(path, id, development));
}

Result tasks_adopt(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto project, args.required<std::string>("project"));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  return listed(tasks::adopt_at(path, project));
}

// Maps thread ids to development ids from the thread records on disk. Threads without a
// development are left out, and a folder that cannot be read is an error rather than an empty map.
std::expected<tasks::DevelopmentsOfThreads, CoreError> developments_of_threads() {
  MQ_ASSIGN_OR_RETURN(const auto folder, paths::threads_dir());
  MQ_ASSIGN_OR_RETURN(const auto loaded, threads::catalog::load_all(folder));
  tasks::DevelopmentsOfThreads developments;
  for (const auto& thread : loaded.records) {
    if (thread.development_id) developments.emplace(thread.id, *thread.development_id);
  }
  return developments;
}

Result tasks_of_threads(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_ids, args.required<std::vector<std::string>>("threadIds"));
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  // Nothing was asked, so the answer is an empty object and no file is read.
  if (thread_ids.empty()) return answer;
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::app_path());
  // The function itself is passed, not its result, so the thread records are loaded only if the
  // lookup calls it.
  MQ_ASSIGN_OR_RETURN(const auto found, tasks::tasks_of_threads_at(path, thread_ids, developments_of_threads));
  // Only threads with a task found get a member; a caller must read a missing key as no task. If
  // "a" has task 3 and "b" has none, the answer is {"a":3}.
  for (const auto& [thread_id, task_id] : found) answer[thread_id] = task_id;
  return answer;
}

// --- Thread registers --------------------------------------------------------------------------

Result thread_tasks_load(App&, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  return listed(tasks::read_list(path));
}

// An empty register gives 0, so the first task, with id 1, also counts as the very next id in
// thread_task_add_in.
std::uint64_t highest_id(const std::vector<tasks::ThreadTask>& tasks) {
  std::uint64_t highest = 0;
  for (const auto& task : tasks) highest = std::max(highest, task.id);
  return highest;
}

// The body of the thread add: a task the user wrote as the register's very next id is marked as
// ours, so delivery does not type it back.
std::expected<std::vector<tasks::ThreadTask>, CoreError> thread_task_add_in(
    Delivery& delivery, std::string_view thread_id, std::string_view text, const std::optional<std::string>& description,
    std::optional<tasks::TaskPriority> priority) {
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  MQ_ASSIGN_OR_RETURN(const auto earlier, tasks::read_list(path));
  // Taken before the write, since the comparison below needs the highest id from before our task
  // existed.
  const std::uint64_t before = highest_id(earlier);
  MQ_TRY(tasks::write_add(path, {.text = text,
                                 .description = description,
                                 .project = std::nullopt,
                                 .priority = priority,
                                 .by = tasks::Author::user}));
  // Not const, so that the list can be moved into the returned value.
  MQ_ASSIGN_OR_RETURN(auto after, tasks::read_list(path));
  const std::uint64_t id = highest_id(after);
  // Another writer may add to the same register between the two reads. With a highest id of 5
  // before, 6 afterwards can only be our task. With 7 there were two additions and ours cannot be
  // told apart, so neither is marked.
  if (id == before + 1) {
    // The task is already in the register at this point, so a failed note is only logged.
    // Returning an error would tell the user that the add failed, and a second try would write the
    // task twice.
    if (auto noted = delivery.wrote(thread_id, id); !noted) {
      diagnostics::warned("[delivery] la tarea que acabamos de escribir en '" + std::string(thread_id) +
                          "' no se pudo anotar como nuestra: " + noted.error().to_string());
    }
  }
  return after;
}

// The steps are shared by the thread writers below: parse the arguments, make the gesture, turn
// away an id that names no thread, then write.
Result thread_task_add(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto text, args.required<std::string>("text"));
  MQ_ASSIGN_OR_RETURN(const auto description, args.optional<std::string>("description"));
  MQ_ASSIGN_OR_RETURN(const auto priority_name, args.optional<std::string>("priority"));
  MQ_ASSIGN_OR_RETURN(const auto priority, priority_of(priority_name));
  // The gesture comes after parsing, so a malformed call does not resume a halted delivery. It
  // comes before the write, so it counts even if the store then refuses the change.
  gesture(app, thread_id);
  // The text checks run here because the store, which would otherwise see the text, is not
  // reached. Bad text thus gets an error whether or not the thread exists.
  if (names_no_thread(app, thread_id)) return unwritten(thread_id, [&] { return text_checks(text, description); });
  return listed(thread_task_add_in(app.get<Delivery>(), thread_id, text, description, priority));
}

Result thread_task_edit(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto text, args.required<std::string>("text"));
  MQ_ASSIGN_OR_RETURN(const auto description, args.required<std::string>("description"));
  gesture(app, thread_id);
  // Both texts are required in an edit, so the description is always checked here, even when it is
  // empty.
  if (names_no_thread(app, thread_id)) return unwritten(thread_id, [&] { return text_checks(text, description); });
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  return listed(tasks::edit_at(path, id, text, description));
}

Result thread_task_done(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto done, args.required<bool>("done"));
  gesture(app, thread_id);
  // The id and the flag are already parsed, so there is nothing left to check. An unknown thread
  // is answered with its register as it stands.
  if (names_no_thread(app, thread_id)) return unwritten(thread_id, no_check);
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  return listed(tasks::set_done_at(path, id, done));
}

Result thread_task_drop(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  gesture(app, thread_id);
  // Answering before the drop means that the task id is not looked up for an unknown thread.
  if (names_no_thread(app, thread_id)) return unwritten(thread_id, no_check);
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  return listed(tasks::drop_at(path, id));
}

Result thread_task_state(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  // A bad state name fails here, before the gesture, so it leaves a halted delivery halted.
  MQ_ASSIGN_OR_RETURN(const auto state, args.required<tasks::TaskState>("state"));
  gesture(app, thread_id);
  if (names_no_thread(app, thread_id)) return unwritten(thread_id, no_check);
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  return listed(tasks::set_state_at(path, id, state));
}

Result thread_task_priority(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto id, args.required<std::uint64_t>("taskId"));
  MQ_ASSIGN_OR_RETURN(const auto priority_name, args.optional<std::string>("priority"));
  // Checked before the gesture for the same reason, and so also refused for an id that names no
  // thread.
  MQ_ASSIGN_OR_RETURN(const auto priority, priority_of(priority_name));
  gesture(app, thread_id);
  if (names_no_thread(app, thread_id)) return unwritten(thread_id, no_check);
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  return listed(tasks::set_priority_at(path, id, priority));
}

// --- Delivery switches -------------------------------------------------------------------------

Result delivery_state_load(App& app, const Args&) { return nlohmann::ordered_json(app.get<Delivery>().state()); }

Result delivery_enable(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto enabled, args.required<bool>("enabled"));
  // The answer is the state that set_enabled returns, so the caller needs no second call to see
  // the effect of the switch.
  MQ_ASSIGN_OR_RETURN(const auto state, app.get<Delivery>().set_enabled(enabled));
  return nlohmann::ordered_json(state);
}

Result delivery_listen(App& app, const Args& args) {
  MQ_ASSIGN_OR_RETURN(const auto thread_id, args.required<std::string>("threadId"));
  MQ_ASSIGN_OR_RETURN(const auto listening, args.required<bool>("listening"));
  // Worked out before the thread is looked up, so an id that gives no path is an error even when
  // it names no thread.
  MQ_ASSIGN_OR_RETURN(const auto path, tasks::path_for(thread_id));
  auto& delivery = app.get<Delivery>();
  // The unchanged state is the whole answer; no entry is made for the id.
  if (names_no_thread(app, thread_id)) return nlohmann::ordered_json(delivery.state());
  // The register is loaded at the moment of the switch and handed over with it, so delivery gets
  // the tasks that the thread holds right now.
  MQ_ASSIGN_OR_RETURN(const auto state, delivery.set_listening(thread_id, listening, tasks::load_at(path)));
  return nlohmann::ordered_json(state);
}

}  // namespace

// The handlers have internal linkage, so this table is the only way to reach them from outside.
// The strings are the names that callers dispatch; renaming a function is harmless, while changing
// a string breaks its callers.
void install_tasks(lib::CommandTable& table) {
  table.task("tasks_load", tasks_load);
  table.task("task_read", task_read);
  table.task("task_add", task_add);
  table.task("task_edit", task_edit);
  table.task("task_done", task_done);
  table.task("task_drop", task_drop);
  table.task("task_state", task_state);
  table.task("task_priority", task_priority);
  table.task("task_realized", task_realized);
  table.task("tasks_adopt", tasks_adopt);
  table.task("tasks_of_threads", tasks_of_threads);
  table.task("thread_tasks_load", thread_tasks_load);
  table.task("thread_task_add", thread_task_add);
  table.task("thread_task_edit", thread_task_edit);
  table.task("thread_task_done", thread_task_done);
  table.task("thread_task_drop", thread_task_drop);
  table.task("thread_task_state", thread_task_state);
  table.task("thread_task_priority", thread_task_priority);
  table.task("delivery_state_load", delivery_state_load);
  table.task("delivery_enable", delivery_enable);
  table.task("delivery_listen", delivery_listen);
}

}  // namespace mq::commands
