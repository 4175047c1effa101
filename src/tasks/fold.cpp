// Folds task-list lines into tasks.
#include "tasks/fold.h"

#include "tasks/entry.h"
#include "util/text.h"
#include "util/utf8.h"

#include <algorithm>
#include <cstring>

namespace mq::tasks {
namespace {

// UTF-8 check of one line with a fast path for the ASCII that task lists mostly hold: eight bytes
// at a time while none has its high bit set, and each other character decoded alone.
bool is_valid_text(std::string_view line) {
  constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i + sizeof(std::uint64_t) <= line.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, line.data() + i, sizeof word);
      if ((word & high_bits) != 0) break;
      i += sizeof word;
    }
    if (i == line.size()) break;
    if (static_cast<unsigned char>(line[i]) < 0x80) {
      ++i;
      continue;
    }
    const util::utf8::Step step = util::utf8::decode_step(line.substr(i));
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string text_or(const std::optional<std::string_view>& text, std::string_view otherwise) {
  return std::string(text ? *text : otherwise);
}

}  // namespace

// The lists the programs write take a line of about a hundred bytes or more for each task, and
// most tasks more lines than one: reserving a task for every 128 bytes spares the moves of a
// growing list, and a list of unusually short lines merely grows. The reservation is capped: a
// length is only a guess at the lines (a sparse file has none), never a reason to ask for more
// memory than a very long real list needs.
LineFold::LineFold(std::uint64_t expected_bytes) {
  constexpr std::uint64_t most_reserved = std::uint64_t{1} << 20;
  const auto tasks = static_cast<std::size_t>(std::min(expected_bytes / 128, most_reserved));
  m_tasks.reserve(tasks);
  m_ids.reserve(tasks);
  m_alive.reserve(tasks);
}

std::size_t LineFold::fold_lines(std::string_view bytes) {
  std::size_t pos = 0;
  for (;;) {
    const auto* found =
        static_cast<const char*>(std::memchr(bytes.data() + pos, '\n', bytes.size() - pos));
    if (found == nullptr) return pos;
    const auto end = static_cast<std::size_t>(found - bytes.data());
    std::string_view line = bytes.substr(pos, end - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    fold_line(line);
    pos = end + 1;
  }
}

std::vector<ThreadTask> LineFold::finish(std::string_view last) && {
  if (!last.empty()) fold_line(last);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_tasks.size(); ++i) {
    if (!m_alive[i]) continue;
    if (kept != i) m_tasks[kept] = std::move(m_tasks[i]);
    ++kept;
  }
  m_tasks.resize(kept);
  return std::move(m_tasks);
}

void LineFold::fold_line(std::string_view line) {
  ++m_lines;
  // Checked per line, not per file: an append killed part-way can end inside a character, and
  // that one torn line must not hide every task of the list.
  if (!is_valid_text(line)) return;
  // The lines the programs write start with "{" and end with "}": nothing to trim there.
  if (!line.starts_with('{') || !line.ends_with('}')) line = util::text::trim(line);
  if (line.empty()) return;
  if (const auto entry = read_plain_entry(line, m_scratch)) {
    apply(*entry);
  } else if (const auto strict = read_entry(line)) {
    apply(strict->entry);
  }
}

void LineFold::add(const Entry& entry) {
  if (!entry.text) return;
  ThreadTask& task = m_tasks.emplace_back();
  task.id = m_lines;
  task.text = *entry.text;
  task.description = text_or(entry.description, "");
  task.by = text_or(entry.by, "agent");
  task.at = text_or(entry.at, "");
  if (entry.project) task.project.emplace(*entry.project);
  if (entry.priority_reading == PriorityReading::set) task.priority = entry.priority;
  m_ids.push_back(task.id);
  m_alive.push_back(true);
}

void LineFold::apply(const Entry& entry) {
  const std::string_view op = entry.op;
  if (op == "add") {
    add(entry);
    return;
  }
  if (!entry.id) return;
  const auto index = find(*entry.id);
  if (!index) return;
  ThreadTask& task = m_tasks[*index];
  if (op == "done") {
    task.state = entry.done == false ? TaskState::pending : TaskState::done;
  } else if (op == "state") {
    if (entry.state) task.state = *entry.state;
  } else if (op == "priority") {
    if (entry.priority_reading == PriorityReading::remove) task.priority.reset();
    if (entry.priority_reading == PriorityReading::set) task.priority = entry.priority;
  } else if (op == "edit") {
    if (!entry.text) return;
    task.text = *entry.text;
    task.description = text_or(entry.description, "");
  } else if (op == "drop") {
    m_alive[*index] = false;
  } else if (op == "assign") {
    if (entry.project) task.project.emplace(*entry.project);
  } else if (op == "realized") {
    if (entry.development) task.development.emplace(*entry.development);
  } else if (op == "identifiers") {
    if (!entry.identifiers) return;
    if (entry.identifiers->empty()) {
      task.identifiers.reset();
    } else {
      task.identifiers.emplace(entry.identifiers->begin(), entry.identifiers->end());
    }
  }
}

// Tasks are added in line order, so their ids are ascending and a binary search finds one.
std::optional<std::size_t> LineFold::find(std::uint64_t id) const {
  const auto it = std::lower_bound(m_ids.begin(), m_ids.end(), id);
  if (it == m_ids.end() || *it != id) return std::nullopt;
  const auto index = static_cast<std::size_t>(it - m_ids.begin());
  if (!m_alive[index]) return std::nullopt;
  return index;
}

std::vector<ThreadTask> fold(std::string_view text) {
  LineFold lines(text.size());
  const std::size_t used = lines.fold_lines(text);
  return std::move(lines).finish(text.substr(used));
}

}  // namespace mq::tasks
