// What a task close answers and the closure record it leaves in
// `<application home>/closures/<thread id>/<task id>.json`.
#pragma once

#include "util/core_error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance::close {

struct TaskClose {
  std::string branch;
  // The commit of the task's files; none when nothing was staged.
  std::optional<std::string> commit;
  std::string proposal;
  std::string record;
  // "alreadyDone", or the commit that put the task in done.
  std::string done;
  friend bool operator==(const TaskClose&, const TaskClose&) = default;
};

struct RecordedEngine {
  std::string path;
  std::optional<std::string> version;
};

struct Validation {
  std::string step;  // "check", "test", "index", "diff"
  std::optional<std::int32_t> code;
};

struct ClosureRecord {
  std::string thread_id;
  std::string task_id;
  std::string root;
  std::string branch;
  std::optional<std::string> commit;
  std::string proposal;
  RecordedEngine engine;
  std::vector<Validation> validations;
  std::string at;
  std::optional<std::string> done;
};

// Every key in order, absent values as null.
[[nodiscard]] nlohmann::ordered_json to_json(const TaskClose& close);
[[nodiscard]] nlohmann::ordered_json to_json(const ClosureRecord& record);

// Refuses (ioError) a task id that cannot name a file below the thread's closures: empty, with
// NUL or "\", starting with "/", or with an empty, "." or ".." component. A "/" between ordinary
// components names a sub-folder.
[[nodiscard]] std::expected<void, CoreError> check_task_id(std::string_view task_id);

// `<folder>/<thread>/<task>.json`, or, when something is there already,
// `<task>.<now with ":" as "-">.json`, then `…-2.json`, `…-3.json`… when that is taken too, so an
// earlier record is never replaced. Refuses ids that cannot name files (ioError).
[[nodiscard]] std::expected<std::filesystem::path, CoreError> record_path_in(const std::filesystem::path& folder,
                                                                           std::string_view thread_id,
                                                                           std::string_view task_id,
                                                                           std::string_view now);
// The same below `<application home>/closures`, now (noHomeDir without a home).
[[nodiscard]] std::expected<std::filesystem::path, CoreError> record_path_for(std::string_view thread_id,
                                                                            std::string_view task_id);

// Pretty JSON without a final newline, through a temporary unique to this writer; the folders
// are created as needed.
[[nodiscard]] std::expected<void, CoreError> save_record(const std::filesystem::path& path,
                                                         const ClosureRecord& record);

}  // namespace mq::governance::close
