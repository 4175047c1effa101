// The log writer: set-up, retention, output windows and the writer thread's loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "diagnostics/line.h"
#include "diagnostics/log_file.h"
#include "diagnostics/queue.h"
#include "util/time.h"

namespace mq::diagnostics {

// Output statistics of one thread since the last flush.
struct Window {
  std::uint64_t chunks = 0;
  std::uint64_t bytes = 0;
  std::uint64_t largest = 0;
  std::uint64_t under_1ms = 0;
  std::uint64_t under_10ms = 0;
  std::uint64_t under_100ms = 0;
  std::uint64_t under_1s = 0;
  std::uint64_t from_1s = 0;
  std::uint64_t max_micros = 0;
};

using WindowMap = std::unordered_map<std::string, Window>;

// The output windows of every thread. Thread-safe; the lock is held for one update or one swap.
class OutputWindows {
 public:
  void note(std::string_view thread_id, std::uint64_t bytes, std::chrono::nanoseconds elapsed);
  // The windows gathered so far, leaving none behind.
  [[nodiscard]] WindowMap take();

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex.
  WindowMap m_windows;
};

// The process-wide windows.
[[nodiscard]] OutputWindows& windows();

// The "output" records of `taken` (threads with at least one chunk), written as not error-level.
void flush_windows(Log& log, const WindowMap& taken);

// Deletes the day files in `folder` dated 7 days or more before `today`; everything else stays.
// Errors are ignored.
void retain(const std::filesystem::path& folder, const Day& today);

// The fields of the "open" record, computed once per process.
[[nodiscard]] Fields preamble_fields();

// The writer thread's body: retention once, then entries until the queue is closed, flushing the
// output windows every 5 s of `clock`.
void writer_loop(Queue& queue, Log& log, OutputWindows& output,
                 const util::time::Clock& clock = util::time::steady_clock());

// The process-wide queue, set up on first use (log on, application home known, writer thread
// started); null otherwise, for the rest of the process.
[[nodiscard]] Queue* sender();

// Stamps, composes and queues one record; nothing when there is no writer.
void send(bool error_level, std::string_view kind, const std::optional<std::string_view>& thread,
          const Fields& fields);

}  // namespace mq::diagnostics
