// Folds task-list lines into tasks.
#include "tasks/fold.h"

#include "tasks/entry.h"
#include "util/text.h"
#include "util/utf8.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <cstdint>

namespace mq::tasks {
namespace {

class Folder {
 public:
  // `entries` bounds the number of tasks; reserving for it spares the moves of a growing list.
  explicit Folder(std::size_t entries) {
    m_tasks.reserve(entries);
    m_alive.reserve(entries);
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

// UTF-8 check of one line with a fast path for the ASCII that task lists mostly hold: eight bytes
// at a time until one has its high bit set, then the full check of the rest.
bool is_valid_text(std::string_view line) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  std::size_t i = 0;
  while (i + sizeof(std::uint64_t) <= line.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, line.data() + i, sizeof word);
    if ((word & high_bits) != 0) break;
    i += sizeof word;
  }
  return util::utf8::is_valid(line.substr(i));
}

// The readable entries of a stretch of whole lines, each with its line number counted from the
// start of the stretch.
struct ReadLines {
  std::uint64_t lines = 0;
  std::vector<std::pair<std::uint64_t, Entry>> entries;
};

ReadLines read_lines(std::string_view text) {
  ReadLines out;
  // One entry a line at most: reserving up front spares the copies and page faults of growing.
  out.entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    ++out.lines;
    // Checked per line, not per file: an append killed part-way can end inside a character, and
    // that one torn line must not hide every task of the list.
    if (!is_valid_text(line)) continue;
    line = util::text::trim(line);
    if (line.empty()) continue;
    if (auto entry = read_entry(line)) out.entries.emplace_back(out.lines, std::move(*entry));
  }
  return out;
}

// Reading a line does not depend on the lines before it, so a large text is read in stretches on
// a few threads; only the fold itself, in line order, is sequential.
constexpr std::size_t parallel_from_bytes = 1 << 20;
constexpr unsigned max_readers = 4;

std::vector<ReadLines> read_stretches(std::string_view text) {
  const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
  const unsigned readers =
      text.size() < parallel_from_bytes ? 1U : std::min(max_readers, hardware);
  std::vector<std::string_view> stretches;
  std::size_t start = 0;
  for (unsigned k = 1; k <= readers && start < text.size(); ++k) {
    std::size_t end = text.size();
    if (k < readers) {
      end = text.find('\n', std::max(start, text.size() / readers * k));
      end = end == std::string_view::npos ? text.size() : end + 1;
    }
    stretches.push_back(text.substr(start, end - start));
    start = end;
  }
  std::vector<ReadLines> read(stretches.size());
  {
    std::vector<std::jthread> workers;
    for (std::size_t k = 1; k < stretches.size(); ++k) {
      workers.emplace_back([&read, &stretches, k] { read[k] = read_lines(stretches[k]); });
    }
    if (!stretches.empty()) read[0] = read_lines(stretches[0]);
  }  // the workers join here
  return read;
}

}  // namespace

std::vector<ThreadTask> fold(std::string_view text) {
  std::vector<ReadLines> stretches = read_stretches(text);
  std::size_t entries = 0;
  for (const ReadLines& stretch : stretches) entries += stretch.entries.size();
  Folder folder(entries);
  std::uint64_t lines_before = 0;
  for (ReadLines& stretch : stretches) {
    for (auto& [number, entry] : stretch.entries) {
      if (entry.op == "add") {
        folder.add(lines_before + number, entry);
      } else {
        folder.apply(entry);
      }
    }
    lines_before += stretch.lines;
  }
  return std::move(folder).finish();
}

}  // namespace mq::tasks
