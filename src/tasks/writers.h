// The writers of the task lists: each checks its input, appends one line and (except write_add)
// answers the list read again. Also the shared text and priority checks and the register removal.
// Callable from any thread; no lock is held between the append and the read.
#pragma once

#include "tasks/model.h"
#include "util/core_error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::tasks {

inline constexpr std::size_t max_text_chars = 500;
inline constexpr std::size_t max_description_chars = 32000;
inline constexpr std::size_t max_identifiers = 32;
inline constexpr std::size_t max_identifier_chars = 100;

enum class Author { user, agent };

using Path = std::filesystem::path;
using TaskList = std::vector<ThreadTask>;

// The text trimmed of Unicode White_Space, or taskTextInvalid: "una tarea sin texto no dice
// nada" when nothing is left, "el texto de una tarea no puede pasar de 500 caracteres" past 500.
[[nodiscard]] std::expected<std::string, CoreError> checked_text(std::string_view text);

// taskDescriptionInvalid past 32,000 characters.
[[nodiscard]] std::expected<void, CoreError> checked_description(std::string_view description);

// The priority of exactly "low", "medium" or "high", or taskPriorityInvalid quoting `name`.
[[nodiscard]] std::expected<TaskPriority, CoreError> checked_priority(std::string_view name);

struct NewTask {
  std::string_view text;
  std::optional<std::string_view> description;  // empty or none: no description
  std::optional<std::string_view> project;      // empty or none: no project
  std::optional<TaskPriority> priority;
  Author by = Author::user;
};

// Appends the add line of a new task and returns the file position after it (see
// line_number_at for the id). Checks the text, then the description length.
[[nodiscard]] std::expected<std::uint64_t, CoreError> write_add(const Path& path,
                                                                const NewTask& task);
// The line write_add appends for the task (without its line end), after the same checks.
[[nodiscard]] std::expected<std::string, CoreError> add_line(const NewTask& task);
// The line set_state_at appends (without its line end).
[[nodiscard]] std::string state_line(std::uint64_t id, TaskState state);

// Appends the add line and learns the new task's id by counting the line ends up to the returned
// position; answers the id with the list read back after the write. The id may name no task of
// that list when the line could not start a line of its own.
struct Added {
  std::uint64_t id = 0;
  TaskList tasks;
};
[[nodiscard]] std::expected<Added, CoreError> add_at_knowing_the_line(const Path& path,
                                                                      const NewTask& task);

// One line each, for any id (a line for a missing task has no effect in the fold).
[[nodiscard]] std::expected<TaskList, CoreError> set_done_at(const Path& path, std::uint64_t id,
                                                             bool done);
[[nodiscard]] std::expected<TaskList, CoreError> set_state_at(const Path& path, std::uint64_t id,
                                                              TaskState state);
// None writes null, which removes the priority.
[[nodiscard]] std::expected<TaskList, CoreError> set_priority_at(
    const Path& path, std::uint64_t id, std::optional<TaskPriority> priority);
[[nodiscard]] std::expected<TaskList, CoreError> set_realized_at(const Path& path,
                                                                 std::uint64_t id,
                                                                 std::string_view development);
// At most 32 identifiers of at most 100 characters each (taskIdentifiersInvalid); an empty list
// removes the identifiers.
[[nodiscard]] std::expected<TaskList, CoreError> set_identifiers_at(
    const Path& path, std::uint64_t id, const std::vector<std::string>& identifiers);
[[nodiscard]] std::expected<TaskList, CoreError> drop_at(const Path& path, std::uint64_t id);
// Checks the text, then the description; the description is always written, so an empty one
// clears it.
[[nodiscard]] std::expected<TaskList, CoreError> edit_at(const Path& path, std::uint64_t id,
                                                         std::string_view text,
                                                         std::string_view description);
// One assign line per task without a project. The first failed append ends it; the lines before
// it stay.
[[nodiscard]] std::expected<TaskList, CoreError> adopt_at(const Path& path,
                                                          std::string_view project);

// Removes the thread's register. Ignores every failure, a missing file included.
void forget(std::string_view thread_id);

}  // namespace mq::tasks
