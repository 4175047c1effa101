// Reading processor and memory figures from /proc.
#include "machine/proc_source.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace mq::machine {
namespace {

std::string read_small_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return std::move(text).str();
}

std::string_view skip_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Reads one unsigned number at the front of `text` (after blanks) and drops it from `text`.
std::optional<std::uint64_t> take_number(std::string_view& text) {
  text = skip_spaces(text);
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

std::string_view first_line(std::string_view text) {
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::optional<CpuTimes> parse_proc_stat(std::string_view text) {
  std::string_view line = first_line(text);
  if (!line.starts_with("cpu ")) return std::nullopt;
  line.remove_prefix(3);
  // user nice system idle iowait irq softirq steal [guest guest_nice]; guest time is already
  // counted in user and nice, so only the first eight fields add up to the total.
  std::uint64_t fields[8] = {};
  int count = 0;
  for (; count < 8; ++count) {
    auto value = take_number(line);
    if (!value) break;
    fields[count] = *value;
  }
  if (count < 4) return std::nullopt;
  CpuTimes times;
  for (int i = 0; i < count; ++i) times.total += fields[i];
  const std::uint64_t idle = fields[3] + fields[4];  // idle + iowait
  times.busy = times.total - idle;
  return times;
}

MemoryFigures parse_meminfo(std::string_view text) {
  MemoryFigures figures;
  while (!text.empty()) {
    std::string_view line = first_line(text);
    text.remove_prefix(std::min(text.size(), line.size() + 1));
    std::uint64_t* target = nullptr;
    if (line.starts_with("MemTotal:")) {
      target = &figures.total_bytes;
    } else if (line.starts_with("MemAvailable:")) {
      target = &figures.available_bytes;
    } else {
      continue;
    }
    line.remove_prefix(line.find(':') + 1);
    auto kib = take_number(line);
    // Values are in KiB ("kB"); a figure too large to be true is refused as 0.
    if (kib && *kib <= UINT64_MAX / 1024) *target = *kib * 1024;
  }
  return figures;
}

float cpu_usage_between(const CpuTimes& before, const CpuTimes& after) {
  if (after.total <= before.total || after.busy < before.busy) return 0;
  const double busy = static_cast<double>(after.busy - before.busy);
  const double total = static_cast<double>(after.total - before.total);
  return static_cast<float>(busy / total * 100.0);
}

void ProcSource::refresh() {
  m_memory = parse_meminfo(read_small_file(m_proc / "meminfo"));
  const auto times = parse_proc_stat(read_small_file(m_proc / "stat"));
  if (!times) {
    m_usage = 0;
    return;
  }
  m_usage = m_last ? cpu_usage_between(*m_last, *times) : 0;
  m_last = times;
}

void SystemClock::sleep(std::chrono::steady_clock::duration duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace mq::machine
