// Runs a child to completion: drains both output pipes with poll, enforces time limit and cancel.
#include "util/process.h"

#include "util/process_spawn.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mq::util::process {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t chunk_size = 64 * 1024;
// After SIGKILL only an escaped grandchild (one that left the process group) can keep a pipe
// open; waiting for it longer than this would turn a stop into a hang.
constexpr std::chrono::milliseconds abandon_after_kill{1000};

// Wakes the poll loop when a cancel is requested from another thread.
class CancelWake {
 public:
  explicit CancelWake(const std::stop_token& token) {
    if (!token.stop_possible()) {
      return;
    }
    auto pipe = make_pipe();
    if (!pipe || !set_nonblocking(pipe->write.get())) {
      return;  // Without the pipe the loop still notices the request, just later.
    }
    m_pipe = std::move(*pipe);
    m_callback.emplace(token, Signal{m_pipe.write.get()});
  }
  [[nodiscard]] int fd() const { return m_pipe.read.get(); }

 private:
  struct Signal {
    int fd;
    void operator()() const {
      const char byte = 1;
      [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
  };
  Pipe m_pipe;
  // Declared last: unregistered before the pipe closes.
  std::optional<std::stop_callback<Signal>> m_callback;
};

// The loop's view of one child: which pipes are open, whether it was reaped, how it is stopped.
class Session {
 public:
  Session(const Command& command, detail::Spawned spawned, const OutputSink& sink)
      : m_command(command), m_spawned(std::move(spawned)), m_sink(sink), m_wake(command.cancel) {
    // pidfd_open descriptors are close-on-exec. Without one (old kernel) the child is waited for
    // after its pipes close.
    // (glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, hence the raw system call.)
    m_pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, m_spawned.pid, 0)));
    if (command.time_limit) {
      m_deadline = SteadyClock::now() + *command.time_limit;
    }
    if (command.stdin_bytes && command.stdin_bytes->empty()) {
      m_spawned.stdin_write.reset();
    }
  }

  // Only reached without a reaped child when a sink threw: the child must not outlive its runner.
  ~Session() {
    if (!m_finished && !m_status) {
      ::kill(-m_spawned.pid, SIGKILL);
      reap(0);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Termination run();

 private:
  [[nodiscard]] bool finished() const {
    const bool pipes_open = m_spawned.out_read.valid() || m_spawned.err_read.valid();
    const bool waiting_for_child = m_pidfd.valid() && !m_status;
    return m_abandoned || (!pipes_open && !waiting_for_child);
  }
  int poll_timeout() const;
  void check_timers();
  void stop(StopReason reason);
  void read_from(UniqueFd& fd, Stream stream);
  void write_input();
  void reap(int options);
  Termination termination() const;

  const Command& m_command;
  detail::Spawned m_spawned;
  const OutputSink& m_sink;
  CancelWake m_wake;
  UniqueFd m_pidfd;
  std::size_t m_input_written = 0;
  std::optional<SteadyClock::time_point> m_deadline;
  std::optional<SteadyClock::time_point> m_term_sent;
  std::optional<SteadyClock::time_point> m_kill_sent;
  StopReason m_stopped = StopReason::none;
  bool m_abandoned = false;
  std::optional<int> m_status;
  bool m_finished = false;
  // On the heap: callers may run on threads with small stacks.
  std::unique_ptr<char[]> m_buffer = std::make_unique<char[]>(chunk_size);
};

int Session::poll_timeout() const {
  std::optional<SteadyClock::time_point> next;
  if (m_kill_sent) {
    next = *m_kill_sent + abandon_after_kill;
  } else if (m_term_sent) {
    next = *m_term_sent + m_command.kill_grace;
  } else if (m_deadline) {
    next = m_deadline;
  }
  if (!m_command.cancel.stop_possible() && !next) {
    return -1;
  }
  // Without a wake pipe a cancel is only seen when poll returns, so poll at least this often.
  int limit = m_wake.fd() >= 0 || !m_command.cancel.stop_possible() ? -1 : 50;
  if (next) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - SteadyClock::now());
    const int left_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
    limit = limit < 0 ? left_ms : std::min(limit, left_ms);
  }
  return limit;
}

void Session::stop(StopReason reason) {
  if (m_stopped != StopReason::none) {
    return;
  }
  m_stopped = reason;
  m_term_sent = SteadyClock::now();
  // The child leads its own process group, so -pid reaches what it started as well.
  ::kill(-m_spawned.pid, SIGTERM);
  if (m_command.kill_grace.count() <= 0) {
    ::kill(-m_spawned.pid, SIGKILL);
    m_kill_sent = m_term_sent;
  }
}

void Session::check_timers() {
  const auto now = SteadyClock::now();
  if (m_command.cancel.stop_requested()) {
    stop(StopReason::cancelled);
  }
  if (m_deadline && now >= *m_deadline) {
    stop(StopReason::time_limit);
  }
  if (m_term_sent && !m_kill_sent && now >= *m_term_sent + m_command.kill_grace) {
    ::kill(-m_spawned.pid, SIGKILL);
    m_kill_sent = now;
  }
  if (m_kill_sent && now >= *m_kill_sent + abandon_after_kill) {
    m_abandoned = true;
  }
}

void Session::read_from(UniqueFd& fd, Stream stream) {
  const ssize_t count = ::read(fd.get(), m_buffer.get(), chunk_size);
  if (count > 0) {
    m_sink(stream, std::string_view(m_buffer.get(), static_cast<std::size_t>(count)));
    return;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
    return;
  }
  fd.reset();  // End of stream, or a read error that would only repeat.
}

void Session::write_input() {
  const std::string& input = *m_command.stdin_bytes;
  const ssize_t count = ::write(m_spawned.stdin_write.get(), input.data() + m_input_written,
                                std::min(input.size() - m_input_written, chunk_size));
  if (count < 0) {
    if (errno != EINTR && errno != EAGAIN) {
      m_spawned.stdin_write.reset();  // EPIPE: the child does not want the rest.
    }
    return;
  }
  m_input_written += static_cast<std::size_t>(count);
  if (m_input_written == input.size()) {
    m_spawned.stdin_write.reset();
  }
}

void Session::reap(int options) {
  if (m_status) {
    return;
  }
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(m_spawned.pid, &status, options);
  } while (result < 0 && errno == EINTR);
  if (result == m_spawned.pid) {
    m_status = status;
  }
}

Termination Session::termination() const {
  Termination termination{.stopped = m_stopped};
  if (m_status && WIFEXITED(*m_status)) {
    termination.exit_code = WEXITSTATUS(*m_status);
  } else if (m_status && WIFSIGNALED(*m_status)) {
    termination.signal = WTERMSIG(*m_status);
  } else {
    // waitpid failed, which only happens when someone else reaped our child; report it as killed.
    termination.signal = SIGKILL;
  }
  return termination;
}

Termination Session::run() {
  enum Slot { out_slot, err_slot, in_slot, wake_slot, pid_slot, slot_count };
  while (!finished()) {
    std::array<pollfd, slot_count> fds{};
    fds[out_slot] = {.fd = m_spawned.out_read.get(), .events = POLLIN, .revents = 0};
    fds[err_slot] = {.fd = m_spawned.err_read.get(), .events = POLLIN, .revents = 0};
    fds[in_slot] = {.fd = m_spawned.stdin_write.get(), .events = POLLOUT, .revents = 0};
    fds[wake_slot] = {.fd = m_stopped == StopReason::none ? m_wake.fd() : -1,
                      .events = POLLIN,
                      .revents = 0};
    fds[pid_slot] = {.fd = m_status ? -1 : m_pidfd.get(), .events = POLLIN, .revents = 0};
    // poll ignores entries whose fd is negative.
    const int ready = ::poll(fds.data(), fds.size(), poll_timeout());
    if (ready < 0 && errno != EINTR) {
      // Only EFAULT/EINVAL/ENOMEM: stop the child rather than spin.
      stop(StopReason::cancelled);
    }
    check_timers();
    if (ready <= 0) {
      continue;
    }
    const short any = POLLIN | POLLHUP | POLLERR;
    if (fds[out_slot].revents & any) {
      read_from(m_spawned.out_read, Stream::out);
    }
    if (fds[err_slot].revents & any) {
      read_from(m_spawned.err_read, Stream::err);
    }
    if (fds[in_slot].revents & (POLLOUT | POLLERR | POLLHUP)) {
      write_input();
    }
    if (fds[pid_slot].revents & POLLIN) {
      reap(WNOHANG);
    }
  }
  m_spawned.stdin_write.reset();
  m_spawned.out_read.reset();
  m_spawned.err_read.reset();
  reap(0);
  m_finished = true;
  return termination();
}

}  // namespace

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::expected<Termination, SpawnError> run_streaming(const Command& command,
                                                     const OutputSink& sink) {
  if (command.stdin_bytes) {
    ignore_sigpipe();
  }
  auto spawned = detail::spawn(command);
  if (!spawned) {
    return std::unexpected(spawned.error());
  }
  Session session(command, std::move(*spawned), sink);
  return session.run();
}

std::expected<Output, SpawnError> run(const Command& command) {
  Output output;
  const OutputSink collect = [&output](Stream stream, std::string_view chunk) {
    (stream == Stream::out ? output.out : output.err).append(chunk);
  };
  auto termination = run_streaming(command, collect);
  if (!termination) {
    return std::unexpected(termination.error());
  }
  output.termination = *termination;
  return output;
}

}  // namespace mq::util::process
