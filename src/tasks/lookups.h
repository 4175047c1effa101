// Lookups on a task list that other subsystems make. They never fail on the list itself: an
// unreadable file reads as an empty list.
#pragma once

#include "tasks/model.h"
#include "util/core_error.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::tasks {

// The task with that id, or none.
[[nodiscard]] std::optional<ThreadTask> task_at(const std::filesystem::path& path,
                                                std::uint64_t id);

// The id of the newest task (last in list order) that the development realizes, or none; always
// none on a register.
[[nodiscard]] std::optional<std::uint64_t> task_of_development(const std::filesystem::path& path,
                                                               std::string_view development_id);

// The tasks whose project is exactly `project_id`, in list order.
[[nodiscard]] std::vector<ThreadTask> tasks_of_project(const std::filesystem::path& path,
                                                       std::string_view project_id);

// Thread id to development id, for the threads whose records name a development.
using DevelopmentsOfThreads = std::map<std::string, std::string>;
using DevelopmentsLoader = std::function<std::expected<DevelopmentsOfThreads, CoreError>()>;

// For each requested thread whose development realizes a task of the general list, the id of
// the newest such task. The thread records are read through `load_developments` (its error is
// returned unchanged), and not at all when `thread_ids` is empty.
[[nodiscard]] std::expected<std::map<std::string, std::uint64_t>, CoreError> tasks_of_threads_at(
    const std::filesystem::path& general_list, const std::vector<std::string>& thread_ids,
    const DevelopmentsLoader& load_developments);

}  // namespace mq::tasks
