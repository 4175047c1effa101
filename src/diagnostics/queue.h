// The bounded hand-over between record producers and the log writer thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <variant>

#include "diagnostics/line.h"

namespace mq::diagnostics {

// One composed record on its way to the day file.
struct RecordEntry {
  std::string line;
  Day day;
  bool error_level = false;
};

// Sent once by start-up so that today's file and its preamble exist from the start.
struct StartMarker {};

using Entry = std::variant<RecordEntry, StartMarker>;

// A bounded multi-producer queue with one consumer. Producers never wait for the consumer: a push
// takes the lock for one insertion and a full queue refuses the entry and counts it as dropped.
// Thread-safe.
class Queue {
 public:
  static constexpr std::size_t default_capacity = 4096;

  enum class Push { queued, full, closed };
  enum class Wait { entry, timed_out, closed };

  explicit Queue(std::size_t capacity = default_capacity) : m_capacity(capacity) {}

  // Queues `entry` unless the queue is full (the loss is counted) or closed (silently dropped).
  Push try_push(Entry entry);

  // Consumer side: the oldest entry into `out` when one is waiting (at once, even past the
  // deadline); otherwise waits until one arrives or `deadline` passes. A closed queue still
  // hands out what it holds before answering `closed`.
  Wait pop_until(std::chrono::steady_clock::time_point deadline, Entry& out);

  // Ends the queue: later pushes are dropped, the consumer drains and then sees `closed`.
  void close();

  // The number of refused entries since the last call, reset to 0.
  [[nodiscard]] std::uint64_t take_dropped() { return m_dropped.exchange(0); }

 private:
  const std::size_t m_capacity;
  std::atomic<std::uint64_t> m_dropped{0};

  std::mutex m_mutex;
  // Guarded by m_mutex.
  std::deque<Entry> m_entries;
  bool m_closed = false;
  std::condition_variable m_ready;
};

}  // namespace mq::diagnostics
