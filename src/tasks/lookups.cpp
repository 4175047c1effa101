// Lookups on the task lists.
#include "tasks/lookups.h"

#include "tasks/store.h"

namespace mq::tasks {

// Answers questions about a task list by loading it anew on each call and scanning it in list
// order; nothing is kept between calls. The single-list lookups take what load_at gives, while the
// thread lookup goes through read_list so that it can hand a read error back. That lookup joins
// thread to development to task.
std::optional<ThreadTask> task_at(const std::filesystem::path& path, std::uint64_t id) {
  for (ThreadTask& task : load_at(path)) {
    if (task.id == id) return std::move(task);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> task_of_development(const std::filesystem::path& path,
                                                 std::string_view development_id) {
  std::optional<std::uint64_t> newest;
  for (const ThreadTask& task : load_at(path)) {
    // No early exit: a later match overwrites an earlier one, so tasks 3 then 8 on one development
    // give 8.
    if (task.development == development_id) newest = task.id;
  }
  return newest;
}

std::vector<ThreadTask> tasks_of_project(const std::filesystem::path& path,
                                         std::string_view project_id) {
  std::vector<ThreadTask> out;
  for (ThreadTask& task : load_at(path)) {
    if (task.project == project_id) out.push_back(std::move(task));
  }
  return out;
}

std::expected<std::map<std::string, std::uint64_t>, CoreError> tasks_of_threads_at(
    const std::filesystem::path& general_list, const std::vector<std::string>& thread_ids,
    const DevelopmentsLoader& load_developments) {
  std::map<std::string, std::uint64_t> out;
  if (thread_ids.empty()) return out;
  auto developments = load_developments();
  if (!developments) return std::unexpected(std::move(developments.error()));
  auto general = read_list(general_list);
  if (!general) return std::unexpected(std::move(general.error()));
  std::map<std::string, std::uint64_t, std::less<>> task_of;
  for (const ThreadTask& task : *general) {
    // Indexing by development once spares a scan per thread; overwriting keeps the last task in
    // list order.
    if (task.development) task_of[*task.development] = task.id;
  }
  for (const std::string& thread_id : thread_ids) {
    const auto development = developments->find(thread_id);
    // A thread without a match is left out of the result, not given a zero id.
    if (development == developments->end()) continue;
    const auto task = task_of.find(development->second);
    if (task != task_of.end()) out[thread_id] = task->second;
  }
  return out;
}

}  // namespace mq::tasks
