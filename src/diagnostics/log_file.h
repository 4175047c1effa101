// The writer's day file: opening with the preamble, appending under the daily cap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "diagnostics/line.h"
#include "util/fd.h"
#include "util/time.h"

namespace mq::diagnostics {

// Ordinary records stop once a day file holds this many bytes; error-level ones go on.
inline constexpr std::uint64_t daily_cap = 67'108'864;

// Wall time source of the writer's own records (preamble, truncated, dropped, output).
using WallClock = std::function<util::time::SystemTime()>;

// The writer's state. Owned by the writer thread alone; not synchronised.
class Log {
 public:
  Log(std::filesystem::path folder, Fields preamble, WallClock wall = {});

  // True when the file of `day` is open, opening it (folder and file created as needed, preamble
  // written) when another day's file or none is open. A folder or file that cannot be made or
  // opened stops the log for good: false now and for every later call.
  bool ensure_open(const Day& day);

  // Writes `line` and "\n" to the file of `day`. Past the daily cap the first append writes one
  // "truncated" record and from then on only error-level lines are written. A failed write loses
  // that line alone.
  void append(const Day& day, bool error_level, std::string_view line);

  // Writes an error-level "dropped" record when `count` is not 0.
  void report_dropped(std::uint64_t count);

  [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
  [[nodiscard]] Stamp stamp() const { return stamp_of(m_wall()); }
  [[nodiscard]] bool stopped() const { return m_stopped; }

 private:
  enum class FileState { none, open, capped };

  // Writes `line` and "\n" in one write; counts the bytes when it succeeds.
  void write_line(std::string_view line);

  std::filesystem::path m_folder;
  Fields m_preamble;
  WallClock m_wall;
  std::optional<Day> m_day;
  std::uint64_t m_bytes = 0;
  util::UniqueFd m_file;
  FileState m_state = FileState::none;
  bool m_stopped = false;
};

}  // namespace mq::diagnostics
