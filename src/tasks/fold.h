// The fold: the current tasks of one task-list file, computed from all of its lines.
#pragma once

#include "tasks/model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mq::tasks {

struct Entry;

// Folds a task list line by line as its bytes arrive, so that a reader needs no copy of the whole
// file and no line outlives its reading. Lines split at "\n", one "\r" before it dropped; every
// line counts for numbering, blank and unreadable ones included (a line that is not valid UTF-8
// is unreadable); those are skipped silently, and so is any entry whose target task is missing,
// dropped or added later. Linear in the number of lines (each target is found by binary search,
// ids growing with the line number). Never fails. One owner at a time.
class LineFold {
 public:
  // `expected_bytes`, the length of the text when it is known, sizes the list up front.
  explicit LineFold(std::uint64_t expected_bytes = 0);

  // Folds every line of `bytes` that ends with "\n" and returns how many bytes those took. The
  // rest, an unfinished line, is the caller's to hand in again followed by more bytes, or to
  // `finish` with.
  std::size_t fold_lines(std::string_view bytes);

  // Counts a line that the caller dropped unread (one too long to hold): it still numbers the
  // lines after it.
  void skip_line() { ++m_lines; }

  // The lines counted so far; before `finish`, the line ends among the bytes handed in (those of
  // skipped lines included).
  [[nodiscard]] std::uint64_t lines() const { return m_lines; }

  // Folds `last` as the file's last line when it is not empty (it has no "\n", so a "\r" at its
  // end stays), and gives the tasks in the order of their add lines.
  [[nodiscard]] std::vector<ThreadTask> finish(std::string_view last) &&;

 private:
  void fold_line(std::string_view line);
  void add(const Entry& entry);
  void apply(const Entry& entry);
  std::optional<std::size_t> find(std::uint64_t id) const;

  std::uint64_t m_lines = 0;
  // In order of creation, so their ids are ascending; the dropped ones leave at `finish`.
  std::vector<ThreadTask> m_tasks;
  // Per task: its id, apart so that the search for a target reads a compact array, and whether
  // it is kept.
  std::vector<std::uint64_t> m_ids;
  std::vector<bool> m_alive;
  // Where the plain reader decodes escapes; kept to spare an allocation a line.
  std::string m_scratch;
};

// The tasks that the lines of a whole text give.
[[nodiscard]] std::vector<ThreadTask> fold(std::string_view text);

}  // namespace mq::tasks
