// One watched mark file: its folder watch, moved by climbing, and its "agent-waiting" thread.
#include "agents/waiting.h"

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "agents/paths.h"
#include "diagnostics/diagnostics.h"
#include "util/fd.h"

namespace mq::agents::waiting {

struct WatchState {
  std::string thread_id;
  Fact fact = Fact::waiting;
  Emitter emit;
  std::filesystem::path file;
  std::filesystem::path folder;

  // The watcher: one notifier descriptor, watching one folder at a time.
  std::mutex lock;
  util::UniqueFd notifier;
  int watch = -1;                                // guarded by lock
  std::optional<std::filesystem::path> watched;  // guarded by lock

  util::Pipe stop_pipe;  // closing the write end wakes the thread to end
  std::atomic<bool> stop{false};
  std::atomic<bool> present{false};
};

namespace {

constexpr std::uint32_t folder_events =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool mark_exists(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::exists(file, error);
}

// Moves the watch to the deepest existing folder on the way to the mark's folder: an ancestor
// while that folder is missing, the folder itself once it exists. True when the watch moved.
bool climb(WatchState& state) {
  std::filesystem::path found = state.folder;
  std::error_code error;
  while (!std::filesystem::is_directory(found, error)) {
    if (!found.has_parent_path() || found.parent_path() == found) return false;
    found = found.parent_path();
  }
  std::lock_guard guard(state.lock);
  if (state.watched == found || !state.notifier) return false;
  const int watch = ::inotify_add_watch(state.notifier.get(), found.c_str(), folder_events);
  if (watch < 0) return false;
  if (state.watch >= 0 && state.watch != watch) ::inotify_rm_watch(state.notifier.get(), state.watch);
  state.watch = watch;
  state.watched = found;
  return true;
}

void settle(WatchState& state) {
  while (climb(state)) {
  }
}

void drain(int notifier) {
  alignas(struct inotify_event) char buffer[4096];
  while (::read(notifier, buffer, sizeof buffer) > 0) {
  }
}

// Every notification in the watched folder causes one check; only a change is reported.
void follow(const std::shared_ptr<WatchState>& state) {
  pollfd watched[2] = {{.fd = state->notifier.get(), .events = POLLIN, .revents = 0},
                       {.fd = state->stop_pipe.read.get(), .events = POLLIN, .revents = 0}};
  while (!state->stop.load()) {
    watched[0].revents = watched[1].revents = 0;
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0 || state->stop.load()) return;
    drain(state->notifier.get());
    settle(*state);
    const bool now = mark_exists(state->file);
    if (state->present.exchange(now) != now && !state->stop.load()) state->emit(state->thread_id, state->fact, now);
  }
}

}  // namespace

Watch::~Watch() {
  m_state->stop.store(true);
  m_state->stop_pipe.write.reset();
}

bool Watch::present() const { return m_state->present.load(); }

std::unique_ptr<Watch> mount(std::string_view thread_id, const std::optional<std::string>& relative,
                             const std::filesystem::path& root, Fact fact, const Emitter& emit) {
  if (!relative) return nullptr;
  auto file = paths::resolve_inside(root, *relative);
  if (!file) return nullptr;
  auto unwatchable = [&]() -> std::unique_ptr<Watch> {
    diagnostics::warned("[waiting] '" + std::string(thread_id) + "' declares a channel that could not be watched");
    return nullptr;
  };
  auto state = std::make_shared<WatchState>();
  state->thread_id = std::string(thread_id);
  state->fact = fact;
  state->emit = emit;
  state->file = *file;
  state->folder = file->parent_path();
  if (state->folder.empty()) return unwatchable();
  state->notifier.reset(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  auto stop = util::make_pipe();
  if (!state->notifier || !stop) return unwatchable();
  state->stop_pipe = std::move(*stop);
  if (!climb(*state)) return unwatchable();
  settle(*state);
  const bool present = mark_exists(state->file);
  if (present) emit(thread_id, fact, true);
  state->present.store(present);
  try {
    // Detached: it ends by itself at its next wake-up once the watch is dropped.
    std::thread([state] {
      ::pthread_setname_np(::pthread_self(), "agent-waiting");
      follow(state);
    }).detach();
  } catch (const std::system_error&) {
    return unwatchable();
  }
  return std::make_unique<Watch>(std::move(state));
}

}  // namespace mq::agents::waiting
