// Folds task-list lines into tasks.
#include "tasks/fold.h"

#include "tasks/entry.h"
#include "util/text.h"

#include <algorithm>
#include <cstdint>

namespace mq::tasks {
namespace {

class Folder {
 public:
  // `lines` bounds the number of tasks; reserving for it spares the moves of a growing list.
  explicit Folder(std::size_t lines) {
    m_tasks.reserve(lines);
    m_alive.reserve(lines);
  }

  void add(std::uint64_t line_number, Entry& entry) {
    if (!entry.text) return;
    ThreadTask task;
    task.id = line_number;
    task.text = std::move(*entry.text);
    task.description = entry.description ? std::move(*entry.description) : std::string();
    task.by = entry.by ? std::move(*entry.by) : std::string("agent");
    task.at = entry.at ? std::move(*entry.at) : std::string();
    task.project = std::move(entry.project);
    if (entry.priority_reading == PriorityReading::set) task.priority = entry.priority;
    m_tasks.push_back(std::move(task));
    m_alive.push_back(true);
  }

  void apply(Entry& entry) {
    if (!entry.id) return;
    const auto index = find(*entry.id);
    if (!index) return;
    ThreadTask& task = m_tasks[*index];
    const std::string_view op = entry.op;
    if (op == "done") {
      task.state = entry.done == false ? TaskState::pending : TaskState::done;
    } else if (op == "state") {
      if (entry.state) task.state = *entry.state;
    } else if (op == "priority") {
      if (entry.priority_reading == PriorityReading::remove) task.priority.reset();
      if (entry.priority_reading == PriorityReading::set) task.priority = entry.priority;
    } else if (op == "edit") {
      if (!entry.text) return;
      task.text = std::move(*entry.text);
      task.description = entry.description ? std::move(*entry.description) : std::string();
    } else if (op == "drop") {
      m_alive[*index] = false;
    } else if (op == "assign") {
      if (entry.project) task.project = std::move(*entry.project);
    } else if (op == "realized") {
      if (entry.development) task.development = std::move(*entry.development);
    } else if (op == "identifiers") {
      if (!entry.identifiers) return;
      if (entry.identifiers->empty()) {
        task.identifiers.reset();
      } else {
        task.identifiers = std::move(*entry.identifiers);
      }
    }
  }

  std::vector<ThreadTask> finish() && {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_tasks.size(); ++i) {
      if (!m_alive[i]) continue;
      if (kept != i) m_tasks[kept] = std::move(m_tasks[i]);
      ++kept;
    }
    m_tasks.resize(kept);
    return std::move(m_tasks);
  }

 private:
  // Tasks are added in line order, so their ids are ascending and a binary search finds one.
  std::optional<std::size_t> find(std::uint64_t id) const {
    const auto it = std::lower_bound(m_tasks.begin(), m_tasks.end(), id,
                                     [](const ThreadTask& task, std::uint64_t wanted) {
                                       return task.id < wanted;
                                     });
    if (it == m_tasks.end() || it->id != id) return std::nullopt;
    const auto index = static_cast<std::size_t>(it - m_tasks.begin());
    if (!m_alive[index]) return std::nullopt;
    return index;
  }

  std::vector<ThreadTask> m_tasks;
  std::vector<bool> m_alive;
};

}  // namespace

std::vector<ThreadTask> fold(std::string_view text) {
  Folder folder(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::uint64_t line_number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    ++line_number;
    line = util::text::trim(line);
    if (line.empty()) continue;
    auto entry = read_entry(line);
    if (!entry) continue;
    if (entry->op == "add") {
      folder.add(line_number, *entry);
    } else {
      folder.apply(*entry);
    }
  }
  return std::move(folder).finish();
}

}  // namespace mq::tasks
