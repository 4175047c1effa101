// Where the task lists live, how a whole list is read, and the one primitive that writes a line.
// Safe to call from any thread: nothing is held between calls.
#pragma once

#include "tasks/model.h"
#include "util/core_error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::tasks {

// `<application home>/tasks`: `$QUILLARET_HOME/ui-state/tasks` when QUILLARET_HOME is set and not
// empty, else `~/.morvaquentis/tasks`. Fails with noHomeDir. Creates nothing.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> tasks_dir();

// The general list, `app.jsonl` in the tasks folder.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> app_path();

// A thread's register, `<thread id>.jsonl` in the tasks folder. The id must be a safe file name
// and must not be "app" (that name would address the general list): otherwise threadNotFound
// carrying the id, checked before the home folder.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> path_for(std::string_view thread_id);

// The thread whose register `path` is: its file name without ".jsonl" when the extension is
// exactly "jsonl" and the name is not "app.jsonl"; invalid UTF-8 is replaced by U+FFFD.
[[nodiscard]] std::optional<std::string> thread_of(const std::filesystem::path& path);

// The longest task list read, in bytes. The programs' own lists stay far below it; a longer
// file (a sparse one, say) would take minutes to fold and hold nothing worth the wait.
inline constexpr std::uint64_t max_list_bytes = std::uint64_t{1} << 30;

// The folded list of a file. Only a list that does not exist is an empty list; a line that is not
// valid UTF-8 is skipped like any other unreadable line. Refused with ioError, saying why, before
// anything is read: a path that is not a regular file (a named pipe would block the reader for
// good, a device would never end, a socket cannot be opened), a link whose target is missing, a
// link loop or any other path that cannot be opened, and a file longer than max_list_bytes. The
// file's length is taken under a shared flock, so an append in progress is seen whole or not at
// all; the limit is checked on that length, the one read, so a list that grew while the reader
// waited for the lock is refused too. The lines up to it are read and folded a piece at a time
// without a copy of the whole file. A file not named "app.jsonl" is a register: its tasks lose
// project, identifiers and development.
[[nodiscard]] std::expected<std::vector<ThreadTask>, CoreError> read_list(const std::filesystem::path& path);

// Whether `bytes` more can be appended to the list without taking it past max_list_bytes: nothing
// when they can (a missing list holds 0 bytes), else the ioError that says why, refusals of
// read_list included. For a writer of several lines to refuse them all before the first.
[[nodiscard]] std::expected<void, CoreError> room_for(const std::filesystem::path& path, std::uint64_t bytes);

// read_list for the callers that have no one to tell: a refused file is an empty list.
[[nodiscard]] std::vector<ThreadTask> load_at(const std::filesystem::path& path);

// Appends `line` (one compact JSON object, without line end) and "\n" in a single write to a file
// opened for appending, creating the file and its folders when missing, and returns the file
// position just after the line. When the file's last byte is not "\n" (a line cut short by a
// crash or a hand edit) the write starts with "\n", so the new line never joins the broken one.
// An exclusive flock on the file spans the check and the write, so concurrent writers never
// interleave inside a line. Fails with noHomeDir (no parent folder) or ioError; a file that
// read_list refuses is refused here too, and so is a line that would take the list past
// max_list_bytes, with nothing written. A missing file is created, never through a link.
[[nodiscard]] std::expected<std::uint64_t, CoreError> append(const std::filesystem::path& path,
                                                             std::string_view line);

// Appends the lines that `compose` answers, one after another, under one hold of the exclusive
// lock that `append` takes, so that no other writer's line comes between them, and checks the room
// once for them all: a list that has no room for every line is refused as `append` refuses, with
// nothing written. `compose` is called once, under the lock, with the list as it stands (folded as
// read_list folds it) and the line number the first new line gets (its id, if it adds a task; a
// line a crash left without its end counts, since the write ends it), and answers the lines
// without line ends: what the list already holds is decided where no other writer can add to it.
// A write that fails part-way is not refused: the answer counts the lines that are whole in the
// list and carries the failure (ioError).
using ComposeLines =
    std::function<std::vector<std::string>(const std::vector<ThreadTask>& listed, std::uint64_t first_line)>;
struct LinesAppended {
  std::size_t whole = 0;
  std::optional<CoreError> failed;
};
[[nodiscard]] std::expected<LinesAppended, CoreError> append_lines(const std::filesystem::path& path,
                                                                   const ComposeLines& compose);

// The number of "\n" bytes among the first `position` bytes of the file (fewer when the file is
// shorter): the line number that the fold gives a line ending at `position`. Reads no further
// than the position. Fails with ioError.
[[nodiscard]] std::expected<std::uint64_t, CoreError> line_number_at(
    const std::filesystem::path& path, std::uint64_t position);

// The current UTC time as YYYY-MM-DDTHH:MM:SSZ, whole seconds; a clock before 1970 reads 0.
[[nodiscard]] std::string now_iso8601();

}  // namespace mq::tasks
