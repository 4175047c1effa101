// The folder watcher: a notifier stream feeding a debounce thread that runs the creator's action.
#include "git/watcher.h"

#include "diagnostics/diagnostics.h"
#include "git/probes.h"
#include "git/watcher_inotify.h"

#include <fmt/format.h>

#include <condition_variable>
#include <pthread.h>
#include <stop_token>
#include <system_error>
#include <thread>

namespace mq::git::watcher {

struct RootWatcher::Running {
  // Destroyed in reverse order: the stream stops delivering before the debounce thread stops.
  std::shared_ptr<Debouncer> debouncer;
  std::jthread debounce;
  std::unique_ptr<InotifyStream> stream;
};

namespace {

void debounce_loop(std::stop_token stop, std::shared_ptr<Debouncer> debouncer,
                   const util::time::Clock* clock,
                   std::function<void(const Due&)> action) {
  diagnostics::use_signal_stack_on_this_thread();
  // Linux keeps thread names to 15 characters.
  ::pthread_setname_np(::pthread_self(), std::string("git-watch-debounce").substr(0, 15).c_str());
  std::mutex mutex;
  std::condition_variable_any wake;
  while (true) {
    // Passes run only while a burst is pending: between bursts the thread sleeps.
    if (!debouncer->wait_for_pending(stop)) return;
    {
      std::unique_lock lock(mutex);
      // Returns early only when a stop is requested.
      wake.wait_for(lock, stop, tick, [] { return false; });
    }
    if (stop.stop_requested()) return;
    for (const Due& due : debouncer->take_due(clock->now())) {
      if (action) action(due);
    }
  }
}

}  // namespace

RootWatcher::RootWatcher(std::unique_ptr<Running> running) : m_running(std::move(running)) {}
RootWatcher::RootWatcher(RootWatcher&&) noexcept = default;
RootWatcher& RootWatcher::operator=(RootWatcher&&) noexcept = default;
RootWatcher::~RootWatcher() {
  if (!m_running) return;
  // Stop the changes first, then the thread that reports them.
  m_running->stream.reset();
}

std::expected<RootWatcher, CoreError> RootWatcher::watch(WatchOptions options) {
  const util::time::Clock* clock =
      options.clock != nullptr ? options.clock : &util::time::steady_clock();
  auto debouncer =
      std::make_shared<Debouncer>(options.roots, std::move(options.counts), std::move(options.flags));

  auto stream = InotifyStream::open(std::move(options.descends));
  if (!stream) {
    return std::unexpected(git_error(fmt::format("could not start the watcher: {}", stream.error())));
  }
  for (const auto& root : options.roots) {
    if (auto added = (*stream)->add_root(root); !added) {
      return std::unexpected(
          git_error(fmt::format("could not watch {}: {}", worktree::shown(root), added.error())));
    }
  }

  auto running = std::make_unique<Running>();
  running->debouncer = debouncer;
  try {
    running->debounce = std::jthread(debounce_loop, debouncer, clock, std::move(options.action));
  } catch (const std::system_error& error) {
    return std::unexpected(git_error(fmt::format("could not start the debouncer: {}", error.what())));
  }

  StreamSink sink{
      .changed =
          [debouncer, clock](const std::vector<std::filesystem::path>& paths) {
            const TimePoint now = clock->now();
            for (const auto& path : paths) debouncer->record(path, now);
          },
      .overflowed = [debouncer, clock] { debouncer->record_everything(clock->now()); },
  };
  if (auto started = (*stream)->start(std::move(sink)); !started) {
    return std::unexpected(git_error(fmt::format("could not start the watcher: {}", started.error())));
  }
  running->stream = std::move(*stream);
  return RootWatcher(std::move(running));
}

}  // namespace mq::git::watcher
