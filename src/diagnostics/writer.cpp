// The log writer: process-wide set-up, the writer thread's loop, retention and output windows.
#include "diagnostics/writer.h"

#include <pthread.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "diagnostics/signal_stack.h"
#include "diagnostics/switches.h"
#include "paths/paths.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace mq::diagnostics {
namespace {

constexpr auto flush_period = std::chrono::seconds(5);
// The version the preamble reports, the same the About dialog shows.
constexpr std::string_view app_version = "0.1.1";

// Counts the direct entries of the folder, whatever their kind. An unreadable folder counts as 0,
// and a failed step returns the count so far.
std::uint64_t count_entries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return 0;
  std::uint64_t count = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    ++count;
  }
  return count;
}

std::string os_release() {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return util::utf8::decode_lossy(names.release);
}

}  // namespace

void OutputWindows::note(std::string_view thread_id, std::uint64_t bytes,
                         std::chrono::nanoseconds elapsed) {
  // A negative duration counts as 0; cast to unsigned it would become a huge value and spoil the
  // maximum.
  const auto nanos = std::max<std::int64_t>(elapsed.count(), 0);
  // Division drops the rest: 999,999 ns is 999 micros and lands under 1 ms, while 1,000,000 ns is
  // 1,000 and lands in the next bucket.
  const auto micros = static_cast<std::uint64_t>(nanos / 1000);
  std::lock_guard lock(m_mutex);
  Window& window = m_windows[std::string(thread_id)];
  window.chunks += 1;
  window.bytes += bytes;
  window.largest = std::max(window.largest, bytes);
  if (micros < 1'000) {
    ++window.under_1ms;
  } else if (micros < 10'000) {
    ++window.under_10ms;
  } else if (micros < 100'000) {
    ++window.under_100ms;
  } else if (micros < 1'000'000) {
    ++window.under_1s;
  } else {
    ++window.from_1s;
  }
  window.max_micros = std::max(window.max_micros, micros);
}

WindowMap OutputWindows::take() {
  WindowMap taken;
  std::lock_guard lock(m_mutex);
  // Swapping keeps the lock short: producers start again on an empty map, and the caller formats
  // and writes the taken one without holding them up.
  taken.swap(m_windows);
  return taken;
}

OutputWindows& windows() {
  // Never destroyed: producers on detached threads may still count output at exit.
  static auto* const instance = new OutputWindows();
  return *instance;
}

void flush_windows(Log& log, const WindowMap& taken) {
  for (const auto& [thread, w] : taken) {
    if (w.chunks == 0) continue;
    const Stamp now = log.stamp();
    const Fields fields{{"chunks", w.chunks},           {"bytes", w.bytes},
                        {"largest", w.largest},         {"emitUnder1ms", w.under_1ms},
                        {"emitUnder10ms", w.under_10ms}, {"emitUnder100ms", w.under_100ms},
                        {"emitUnder1s", w.under_1s},    {"emitFrom1s", w.from_1s},
                        {"emitMaxMicros", w.max_micros}};
    log.append(now.day, false, compose(now.text, "output", std::string_view(thread), fields));
  }
}

void retain(const std::filesystem::path& folder, const Day& today) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return;
  const std::int64_t today_number = days_from_civil(today);
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) return;
    const std::string name = it->path().filename().string();
    if (!util::utf8::is_valid(name)) continue;
    const auto day = day_of(name);
    // Keeps today and the six days before it. On 9 March the file of 3 March is 6 days old and
    // stays, while that of 2 March is 7 and goes. A day in the future gives a negative age and
    // stays too.
    if (!day || today_number - days_from_civil(*day) < 7) continue;
    // A separate error code, so one file that cannot be removed does not disturb the walk over the
    // rest.
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

Fields preamble_fields() {
  // Built once, so the boot id and the thread count stay the same in every preamble this process
  // writes.
  static const Fields fields = [] {
    auto threads = paths::threads_dir();
    return Fields{{"fmt", 1},
                  {"app", app_version},
                  {"os", "linux"},
                  {"osVersion", os_release()},
                  {"clock", "utc"},
                  {"homeOverride", std::getenv("QUILLARET_HOME") != nullptr},
                  {"threads", threads ? count_entries(*threads) : 0},
                  {"boot", util::uuid::new_v4()}};
  }();
  return fields;
}

// Runs on the writer thread until the queue is closed and drained. Old files go once, before the
// first entry; after that the loop alternates between writing entries and flushing the output
// windows.
void writer_loop(Queue& queue, Log& log, OutputWindows& output, const util::time::Clock& clock) {
  retain(log.folder(), log.stamp().day);
  auto deadline = clock.now() + flush_period;
  for (;;) {
    // The flush schedule follows the given clock, while the queue waits on the steady clock, so
    // the time left is carried over as a duration. A deadline already passed becomes a wait of
    // zero, which still returns an entry that is ready.
    const auto remaining = deadline - clock.now();
    Entry entry;
    const auto waited = queue.pop_until(
        std::chrono::steady_clock::now() +
            std::max<std::chrono::steady_clock::duration>(remaining, {}),
        entry);
    if (waited == Queue::Wait::closed) return;
    if (waited == Queue::Wait::timed_out) {
      // The steady wait can end before the given clock reaches the deadline; then the loop waits
      // again instead of flushing early.
      if (clock.now() < deadline) continue;
      deadline = clock.now() + flush_period;
      flush_windows(log, output.take());
      continue;
    }
    if (auto* record = std::get_if<RecordEntry>(&entry)) {
      // Losses are reported before the record, so the log shows the gap ahead of what was written
      // after it.
      log.report_dropped(queue.take_dropped());
      log.append(record->day, record->error_level, record->line);
    } else {
      // The start marker carries no text; it only has today's file opened before any record
      // arrives.
      log.ensure_open(log.stamp().day);
      log.report_dropped(queue.take_dropped());
    }
  }
}

Queue* sender() {
  // Set up on the first call, with concurrent callers waiting for the result. A null answer is
  // kept as well: a log that is off, has no home or got no thread is not tried again.
  static Queue* const queue = []() -> Queue* {
    if (!enabled()) return nullptr;
    auto home = paths::morvaquentis_home();
    if (!home) return nullptr;
    // The queue and the log live for the rest of the process: the writer thread is detached and
    // serves them until the process ends, so neither may be destroyed at exit.
    auto* made = new Queue();
    auto* log = new Log(*home / "logs", preamble_fields());
    try {
      std::thread writer([made, log] {
        // Linux keeps 15 bytes of a thread name, so "morvaquentis-log" loses its last letter.
        pthread_setname_np(pthread_self(), "morvaquentis-lo");
        use_signal_stack_on_this_thread();
        writer_loop(*made, *log, windows());
      });
      writer.detach();
    } catch (const std::system_error&) {
      // A thread that failed to start never used the pointers, so both objects can be freed here.
      delete log;
      delete made;
      return nullptr;
    }
    return made;
  }();
  return queue;
}

void send(bool error_level, std::string_view kind, const std::optional<std::string_view>& thread,
          const Fields& fields) {
  Queue* queue = sender();
  // Tested before composing, so a disabled log costs no formatting.
  if (queue == nullptr) return;
  // One stamp supplies both the text and the day, so a record made around midnight goes into the
  // file that matches its own time.
  const Stamp stamp = now();
  // The result is not needed: the queue counts what it refuses when full, and the writer reports
  // that number later.
  queue->try_push(RecordEntry{.line = compose(stamp.text, kind, thread, fields),
                              .day = stamp.day,
                              .error_level = error_level});
}

}  // namespace mq::diagnostics
