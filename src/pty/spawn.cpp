// Opening a pseudo-terminal and starting a child program on its slave side.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pty/session_parts.h"
#include "util/fs_error.h"
#include "util/process.h"
#include "util/process_groups.h"
#include "util/process_spawn.h"

namespace mq::pty::session {
namespace {

// Takes the error number as an argument, so each caller reads errno right after the failing call,
// before another call can change it.
CoreError pty_error(int errnum) { return CoreError::pty_error(util::IoError::from_os(errnum).description()); }

struct Terminal {
  util::UniqueFd master;
  util::UniqueFd slave;
};

// Opens both sides in the parent. O_NOCTTY on each keeps the terminal from becoming the parent's
// controlling terminal; the child claims it later. On an early return the descriptors opened so
// far close with `terminal`.
std::expected<Terminal, CoreError> open_terminal(std::uint16_t cols, std::uint16_t rows) {
  Terminal terminal;
  terminal.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal.master) return std::unexpected(pty_error(errno));
  // The slave cannot be opened until the master has been unlocked, so this comes before the open
  // below.
  if (::grantpt(terminal.master.get()) != 0 || ::unlockpt(terminal.master.get()) != 0) {
    return std::unexpected(pty_error(errno));
  }
  char name[128] = {};
  // ptsname_r hands back the error number as its result, so that value is reported here and not
  // errno.
  if (const int failed = ::ptsname_r(terminal.master.get(), name, sizeof name); failed != 0) {
    return std::unexpected(pty_error(failed));
  }
  auto slave = util::open_fd(name, O_RDWR | O_NOCTTY);
  if (!slave) return std::unexpected(CoreError::pty_error(slave.error().description()));
  terminal.slave = std::move(*slave);
  // The size is set before the fork, so the child finds the right dimensions at its first query.
  struct winsize size {};
  size.ws_row = rows;
  size.ws_col = cols;
  if (::ioctl(terminal.master.get(), TIOCSWINSZ, &size) != 0) return std::unexpected(pty_error(errno));
  return terminal;
}

// Builds the null-terminated array execve expects. The pointers lead into the strings of `texts`,
// so that vector must outlive the result and stay unchanged; argument and environment strings are
// therefore named locals in start_child.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs in the forked child of a threaded parent: async-signal-safe calls only, no allocation.
[[noreturn]] void exec_child(int slave, int error_write, const char* cwd, const char* path, char* const* argv,
                             char* const* envp) {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  ::dup2(slave, 0);
  ::dup2(slave, 1);
  ::dup2(slave, 2);
  // Stays 0 until a step fails. A failed chdir skips the exec and goes straight to the write
  // below, still on the descriptor passed in.
  int failure = 0;
  if (cwd != nullptr && ::chdir(cwd) != 0) failure = errno;
  if (failure == 0) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    // Ignored signals would stay ignored across execve, so each one is put back to its default.
    // The refusals for SIGKILL and SIGSTOP do not matter and are not checked.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::sigaction(signal_number, &fallback, nullptr);
    // The mask of blocked signals also survives execve and is emptied for the new program.
    sigset_t empty;
    ::sigemptyset(&empty);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    // The error pipe stays open (close-on-exec) as descriptor 3; everything above it goes.
    if (error_write != 3) ::dup3(error_write, 3, O_CLOEXEC);
    ::close_range(4, ~0U, 0);
    ::execve(path, argv, envp);
    // Reached only when execve failed. The pipe's original descriptor may be closed by now, so the
    // report goes through its copy at 3.
    failure = errno;
    error_write = 3;
  }
  [[maybe_unused]] const auto written = ::write(error_write, &failure, sizeof failure);
  ::_exit(127);
}

}  // namespace

// Prepares every string and array before the fork, since the child may not allocate, then waits on
// a pipe to learn whether the exec worked. The caller gets the master side and the pid only after
// that wait.
std::expected<Started, CoreError> start_child(const SpawnRequest& request) {
  MQ_ASSIGN_OR_RETURN(auto terminal, open_terminal(request.cols, request.rows));

  // The environment: the inherited one, `env` in order, then the removals.
  util::process::Command command{.program = request.program, .args = {}, .env_set = {}, .env_remove = request.env_remove};
  for (const auto& [name, value] : request.env) {
    // A name that is both set and removed is left out here, so the removal wins whatever the order
    // in `env`.
    if (std::ranges::find(request.env_remove, name) == request.env_remove.end()) command.env_set.emplace_back(name, value);
  }
  std::vector<std::string> environment = util::process::detail::child_environment(command);
  // The search uses the child's own environment, so a search path given in `env` decides which
  // program is found.
  auto path = util::process::detail::locate_program(request.program, util::process::detail::search_path_of(environment));
  if (!path) return std::unexpected(CoreError::spawn_failed(path.error().io.description()));
  // The first argument is the program as requested, not the path found for it.
  std::vector<std::string> arguments{request.program};
  arguments.insert(arguments.end(), request.args.begin(), request.args.end());
  const std::vector<char*> argv = pointers_to(arguments);
  const std::vector<char*> envp = pointers_to(environment);
  const std::string cwd = request.cwd ? request.cwd->string() : std::string();

  auto errors = util::make_pipe();
  if (!errors) return std::unexpected(CoreError::spawn_failed(errors.error().description()));
  // Above the standard descriptors, so that the child's dup2 onto 0-2 cannot overwrite it.
  util::UniqueFd error_write(::fcntl(errors->write.get(), F_DUPFD_CLOEXEC, 3));
  if (!error_write) return std::unexpected(CoreError::spawn_failed(util::IoError::last_os_error().description()));
  errors->write.reset();

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(CoreError::spawn_failed(util::IoError::last_os_error().description()));
  if (pid == 0) {
    exec_child(terminal.slave.get(), error_write.get(), request.cwd ? cwd.c_str() : nullptr, path->c_str(), argv.data(),
               envp.data());
  }
  util::process_groups::add(pid);
  // The parent's write end must be closed before the read below. Otherwise the read would never
  // see the end of the pipe and would block after a successful exec.
  error_write.reset();
  terminal.slave.reset();

  int failure = 0;
  ssize_t got = 0;
  // A successful exec closes the child's end and the read gives 0 bytes; a failed start delivers
  // the child's errno instead.
  do {
    got = ::read(errors->read.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    // The child is exiting with 127, so it is reaped here and taken off the process groups before
    // the error is returned.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    util::process_groups::leader_reaped(pid);
    return std::unexpected(CoreError::spawn_failed(util::IoError::from_os(failure).description()));
  }
  return Started{.pid = pid, .master = std::move(terminal.master)};
}

}  // namespace mq::pty::session
