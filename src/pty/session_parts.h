// Internal to the pseudo-terminal session: what the session, its reader, waiter and closer threads
// share, and the steps they run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "pty/session.h"
#include "util/core_error.h"
#include "util/fd.h"
#include "util/poisonable_mutex.h"
#include "util/result.h"

namespace mq::pty::session {

// The terminal's master side, non-blocking. Every write and every cursor answer goes through
// `lock`; the descriptor lives as long as the last holder (session, reader, a writer in progress).
// Closing it early takes both locks; a resize takes only `close_lock`, so that it never waits
// behind a write blocked on a full terminal.
struct Writer {
  util::PoisonableMutex lock;
  std::mutex close_lock;
  util::UniqueFd master;
};

// Writes all of `bytes` to the non-blocking `fd`, waiting for room at most `limit` in all.
// Failure: ioError (the system's text, or the time-out text).
[[nodiscard]] std::expected<void, CoreError> write_within(int fd, std::string_view bytes,
                                                          std::chrono::milliseconds limit);

struct Shared {
  // Set once at the start and never replaced, so any thread may read the pointer; the descriptor
  // inside is closed under the writer's lock.
  std::shared_ptr<Writer> writer;
  // Closing the write end tells the reader to stop and let go of its copy of the master. Guarded
  // by release_lock once the threads run: the waiter and the closer may both release.
  std::mutex release_lock;
  util::UniqueFd stop;

  // The child: `reaped` turns true once it has been waited for; kill looks at it under the lock,
  // so a signal never reaches a process that took over the child's number.
  std::mutex child_lock;
  bool reaped = false;

  // The end signal (child waited for) and the reader's end, for remove_and_wait and the waiter.
  mutable std::mutex end_lock;
  mutable std::condition_variable end_changed;
  bool ended = false;
  bool reader_done = false;
};

// Stops the reader and closes the master; a second call finds nothing left. Any thread.
void release_terminal(Shared& shared);

// Opening the terminal and starting the child (before any thread of the session starts).
struct Started {
  pid_t pid = -1;
  util::UniqueFd master;
};
// Failures: ptyError (the terminal), spawnFailed (the program), nothing left running.
[[nodiscard]] std::expected<Started, CoreError> start_child(const SpawnRequest& request);

// The reader thread's body: reads the terminal until it ends or `stop` is signalled, answers the
// cursor query through `answer` when given, and hands the decoded text to `sink`, merging reads
// that come within `merge_window` of the previous event (at most `merge_limit` bytes per event).
// One frame's worth: a terminal cannot show output faster than it draws, and with ten agents
// streaming, every event saved is page time given back to typing.
struct PumpOptions {
  std::chrono::milliseconds merge_window{16};
  std::size_t merge_limit = 64 * 1024;
};
void pump(int master, int stop, const std::string& id, const SessionSink& sink, Writer* answer,
          PumpOptions options = {});

}  // namespace mq::pty::session
