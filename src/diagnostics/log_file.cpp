// The writer's day file: open with preamble, append under the 64 MiB daily cap.
#include "diagnostics/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>

#include "util/fs.h"

namespace mq::diagnostics {

// Keeps one day file open and appends whole lines, counting bytes to apply the cap. append calls
// ensure_open first, which changes files with the day and writes the preamble; report_dropped goes
// through append. A failed opening sets m_stopped for good, a failed write does not.
Log::Log(std::filesystem::path folder, Fields preamble, WallClock wall)
    : m_folder(std::move(folder)), m_preamble(std::move(preamble)), m_wall(std::move(wall)) {
  if (!m_wall) m_wall = [] { return std::chrono::system_clock::now(); };
}

bool Log::ensure_open(const Day& day) {
  if (m_stopped) return false;
  if (m_file && m_day == day) return true;
  if (!util::fs::create_folders(m_folder)) {
    m_stopped = true;
    return false;
  }
  const std::filesystem::path path = m_folder / day_file_name(day);
  auto file = util::open_fd(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (!file) {
    m_stopped = true;
    return false;
  }
  struct stat info {};
  const std::uint64_t length =
      ::fstat(file->get(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  // The previous day's file closes here: a late record of the previous day reopens that file
  // with a fresh preamble.
  m_file = std::move(*file);
  m_day = day;
  // Bytes from earlier runs count toward the cap; if fstat failed, counting starts at 0.
  m_bytes = length;
  m_state = FileState::open;
  write_line(compose(stamp().text, "open", std::nullopt, m_preamble));
  return true;
}

void Log::append(const Day& day, bool error_level, std::string_view line) {
  if (!ensure_open(day)) return;
  // The check comes before the write, so the line that crosses the cap is still written whole.
  // Reopening a full file resets the state, so "truncated" is written again.
  if (m_bytes >= daily_cap) {
    if (m_state != FileState::capped) {
      m_state = FileState::capped;
      write_line(compose(stamp().text, "truncated", std::nullopt,
                         Fields{{"cap", daily_cap}, {"bytes", m_bytes}}));
    }
    if (!error_level) return;
  }
  write_line(line);
}

void Log::report_dropped(std::uint64_t count) {
  if (count == 0) return;
  const Stamp now = stamp();
  append(now.day, true, compose(now.text, "dropped", std::nullopt, Fields{{"records", count}}));
}

void Log::write_line(std::string_view line) {
  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes.append(line);
  bytes.push_back('\n');
  if (util::write_all(m_file.get(), bytes.data(), bytes.size())) m_bytes += bytes.size();
}

}  // namespace mq::diagnostics
