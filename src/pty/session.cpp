// The pseudo-terminal session: start, threads, write, resize, kill and close.
#include "pty/session.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pty/session_parts.h"
#include "util/fs_error.h"
#include "util/process_groups.h"

namespace mq::pty::session {
namespace {

using namespace std::chrono_literals;

void name_thread(std::string_view prefix, const std::string& id) {
  // Linux keeps 15 bytes of a thread name.
  const std::string name = (std::string(prefix) + id).substr(0, 15);
  ::pthread_setname_np(::pthread_self(), name.c_str());
}

void mark(Shared& shared, bool Shared::*flag) {
  {
    std::lock_guard guard(shared.end_lock);
    shared.*flag = true;
  }
  shared.end_changed.notify_all();
}

bool reader_done_within(Shared& shared, std::chrono::milliseconds limit) {
  std::unique_lock guard(shared.end_lock);
  return shared.end_changed.wait_for(guard, limit, [&] { return shared.reader_done; });
}

// The waiter thread's body: waits for the child without reaping it, reaps it under the child lock,
// then reports.
void wait_child(pid_t pid, const std::string& id, const std::shared_ptr<Shared>& shared, const SessionSink& sink,
                bool release_at_end) {
  std::optional<std::int32_t> code;
  siginfo_t info{};
  int waited = 0;
  do {
    waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  } while (waited != 0 && errno == EINTR);
  if (waited == 0) {
    std::lock_guard guard(shared->child_lock);
    int status = 0;
    pid_t reaped = 0;
    do {
      reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    shared->reaped = true;
    if (reaped == pid && WIFEXITED(status)) code = WEXITSTATUS(status);
  }
  util::process_groups::leader_reaped(pid);
  mark(*shared, &Shared::ended);
  const bool read_all = reader_done_within(*shared, 500ms);
  if (release_at_end) {
    release_terminal(*shared);
    // A reader held by a grandchild that keeps the terminal open stops on the closed pipe; once
    // it has let go of its copies, nothing of the terminal is left when the end is reported.
    if (!read_all) (void)reader_done_within(*shared, 500ms);
  }
  sink(Exit{.id = id, .code = code});
}

}  // namespace

void release_terminal(Shared& shared) {
  {
    std::lock_guard guard(shared.release_lock);
    shared.stop.reset();
  }
  if (shared.writer == nullptr) return;
  // Under both of the writer's locks, so that no write or resize uses the number after it is
  // closed (and perhaps given to another file).
  auto guard = shared.writer->lock.lock_ignoring_poison();
  std::lock_guard closing(shared.writer->close_lock);
  shared.writer->master.reset();
}

std::atomic<std::uint32_t>& pending_closes() {
  static std::atomic<std::uint32_t> count{0};
  return count;
}

SessionSink silenceable(std::shared_ptr<std::atomic<bool>> silenced, SessionSink inner) {
  return [silenced = std::move(silenced), inner = std::move(inner)](SessionEvent event) {
    if (std::holds_alternative<Exit>(event) && silenced->load()) return;
    inner(std::move(event));
  };
}

std::expected<void, CoreError> write_within(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno != EAGAIN) return std::unexpected(CoreError::from_io(errno));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return std::unexpected(CoreError::from_io("the terminal did not take the input within 2 s"));
    pollfd room{.fd = fd, .events = POLLOUT, .revents = 0};
    if (::poll(&room, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) {
      return std::unexpected(CoreError::from_io(errno));
    }
  }
  return {};
}

std::expected<std::unique_ptr<PtySession>, CoreError> PtySession::spawn_program(SpawnRequest request) {
  if (request.cwd) {
    std::error_code error;
    if (!std::filesystem::is_directory(*request.cwd, error)) {
      return std::unexpected(CoreError::root_missing_nothing_to_start(request.cwd->string()));
    }
  }
  auto silenced = std::make_shared<std::atomic<bool>>(false);
  SessionSink sink = silenceable(silenced, std::move(request.sink));

  MQ_ASSIGN_OR_RETURN(auto started, start_child(request));
  const pid_t pid = started.pid;
  auto shared = std::make_shared<Shared>();
  shared->writer = std::make_shared<Writer>();
  shared->writer->master = std::move(started.master);

  // From here on a failure ends the child that was started.
  auto fail = [&](CoreError error) -> std::expected<std::unique_ptr<PtySession>, CoreError> {
    shared->stop.reset();
    {
      std::lock_guard guard(shared->child_lock);
      if (!shared->reaped) ::kill(-pid, SIGKILL);
    }
    return std::unexpected(std::move(error));
  };
  util::UniqueFd reader(::fcntl(shared->writer->master.get(), F_DUPFD_CLOEXEC, 0));
  if (!reader) return fail(CoreError::pty_error(util::IoError::last_os_error().description()));
  if (auto nonblocking = util::set_nonblocking(reader.get()); !nonblocking) {
    return fail(CoreError::pty_error(nonblocking.error().description()));
  }
  auto stop = util::make_pipe();
  if (!stop) return fail(CoreError::pty_error(stop.error().description()));
  shared->stop = std::move(stop->write);

  std::shared_ptr<Writer> answer = request.answer_cursor ? shared->writer : nullptr;
  try {
    // Detached: a session is dropped from its own waiter thread (relaunch, runs), so nothing may
    // join them; each ends by itself once the terminal or the child is gone.
    std::thread([id = request.id, master = std::move(reader), stop_read = std::move(stop->read), sink, answer,
                 shared]() mutable {
      name_thread("pty-reader-", id);
      pump(master.get(), stop_read.get(), id, sink, answer.get());
      // Before the end is signalled: whoever waits for it finds nothing of the terminal held here.
      master.reset();
      stop_read.reset();
      answer.reset();
      mark(*shared, &Shared::reader_done);
    }).detach();
  } catch (const std::system_error& error) {
    return fail(CoreError::from_io(error.code()));
  }
  try {
    std::thread([pid, id = request.id, shared, sink, release_at_end = request.release_at_end]() {
      name_thread("pty-waiter-", id);
      wait_child(pid, id, shared, sink, release_at_end);
    }).detach();
  } catch (const std::system_error& error) {
    // Nobody else will reap it.
    auto result = fail(CoreError::from_io(error.code()));
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    util::process_groups::leader_reaped(pid);
    return result;
  }
  return std::unique_ptr<PtySession>(new PtySession(std::move(request.id), pid, std::move(shared), std::move(silenced)));
}

std::expected<bool, CoreError> PtySession::write(std::string_view bytes) {
  const bool first = is_real_input(bytes) && !m_received_input.exchange(true);
  std::shared_ptr<Writer> writer = m_shared->writer;
  if (writer == nullptr) return std::unexpected(CoreError::from_io(EBADF));
  MQ_ASSIGN_OR_RETURN(auto guard, writer->lock.lock());
  MQ_TRY(write_within(writer->master.get(), bytes, 2s));
  return first;
}

std::expected<void, CoreError> PtySession::resize(std::uint16_t cols, std::uint16_t rows) {
  struct winsize size {};
  size.ws_row = rows;
  size.ws_col = cols;
  // Keeps the descriptor from being closed under the call (see release_terminal) without waiting
  // for a write in progress.
  std::lock_guard closing(m_shared->writer->close_lock);
  if (::ioctl(m_shared->writer->master.get(), TIOCSWINSZ, &size) != 0) {
    return std::unexpected(CoreError::pty_error(util::IoError::last_os_error().description()));
  }
  return {};
}

void PtySession::kill() {
  std::lock_guard guard(m_shared->child_lock);
  if (!m_shared->reaped) ::kill(-m_pid, SIGHUP);
}

bool PtySession::has_ended() const {
  std::lock_guard guard(m_shared->end_lock);
  return m_shared->ended;
}

bool PtySession::wait_ended(std::chrono::milliseconds limit) const {
  std::unique_lock guard(m_shared->end_lock);
  return m_shared->end_changed.wait_for(guard, limit, [&] { return m_shared->ended; });
}

PtySession::~PtySession() {
  kill();
  pending_closes().fetch_add(1);
  try {
    std::thread([shared = m_shared, id = m_id]() mutable {
      name_thread("pty-close-", id);
      release_terminal(*shared);
      shared.reset();
      pending_closes().fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    release_terminal(*m_shared);
    pending_closes().fetch_sub(1);
  }
}

}  // namespace mq::pty::session
