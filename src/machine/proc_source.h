// The system's source of machine-load readings on Linux (/proc/stat, /proc/meminfo) and the
// system's clock.
#pragma once

#include "machine/pump.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace mq::machine {

// Cumulative processor time of the whole machine, in clock ticks.
struct CpuTimes {
  std::uint64_t busy = 0;
  std::uint64_t total = 0;
};

// The aggregate "cpu" line of /proc/stat; nothing when it is missing or malformed.
[[nodiscard]] std::optional<CpuTimes> parse_proc_stat(std::string_view text);

struct MemoryFigures {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

// MemTotal and MemAvailable of /proc/meminfo, in bytes; a missing figure reads as 0 (a total of 0
// is a refused reading).
[[nodiscard]] MemoryFigures parse_meminfo(std::string_view text);

// Usage in percent between two readings of the counters; 0 when no time passed.
[[nodiscard]] float cpu_usage_between(const CpuTimes& before, const CpuTimes& after);

// Reads the figures from a /proc folder (the real one unless a test points elsewhere).
class ProcSource final : public Source {
 public:
  explicit ProcSource(std::filesystem::path proc = "/proc") : m_proc(std::move(proc)) {}
  void refresh() override;
  [[nodiscard]] float cpu_usage() const override { return m_usage; }
  [[nodiscard]] std::uint64_t total_memory() const override { return m_memory.total_bytes; }
  [[nodiscard]] std::uint64_t available_memory() const override {
    return m_memory.available_bytes;
  }

 private:
  std::filesystem::path m_proc;
  std::optional<CpuTimes> m_last;
  float m_usage = 0;
  MemoryFigures m_memory;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::steady_clock::duration duration) override;
};

}  // namespace mq::machine
