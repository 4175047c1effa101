// The event loop of the program without a window.
#include "lib/event_loop.h"

#include "util/fd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>

namespace mq::lib {
namespace {

// Serves posted tasks and waits for the exit descriptor in a single poll, acting as both loop and
// port. run_on_main queues a task and then bumps an eventfd; the loop wakes, clears the counter
// and runs the queue on its own thread.
class HeadlessLoop final : public EventLoop, public ShellPort {
 public:
  HeadlessLoop() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  ShellPort& port() override { return *this; }

  int run(LoopHooks hooks, int exit_signal_fd) override {
    hooks.setup();
    for (;;) {
      pollfd fds[2] = {{exit_signal_fd, POLLIN, 0}, {m_wake.get(), POLLIN, 0}};
      // After EINTR the freshly zeroed revents match neither test, so the loop simply polls again.
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        // Clearing the counter before draining matters: a task posted after the swap makes the
        // descriptor readable again, so its wake-up is not lost.
        [[maybe_unused]] auto ignored = ::read(m_wake.get(), &count, sizeof count);
        run_queued();
      }
      if (fds[0].revents & (POLLIN | POLLHUP)) break;
    }
    hooks.on_run_event(RunEvent::exit_requested);
    hooks.on_run_event(RunEvent::exit);
    return 0;
  }

  void emit(std::string_view, nlohmann::ordered_json) override {}

  void run_on_main(std::function<void()> task) override {
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(m_wake.get(), &one, sizeof one);
  }

  void show_dialog(DialogRequest, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  void window(WindowOp) override {}
  bool window_is_maximized() override { return false; }

 private:
  void run_queued() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(m_mutex);
      // Swapping the queue out lets tasks run unlocked, so a task may call run_on_main itself; its
      // new task waits for the next round.
      tasks.swap(m_queue);
    }
    for (auto& task : tasks) task();
  }

  util::UniqueFd m_wake;
  std::mutex m_mutex;
  // Guarded by m_mutex.
  std::deque<std::function<void()>> m_queue;
};

}  // namespace

std::unique_ptr<EventLoop> make_headless_loop() { return std::make_unique<HeadlessLoop>(); }

}  // namespace mq::lib
