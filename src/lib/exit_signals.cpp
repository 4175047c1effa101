// The self-pipe behind SIGTERM and SIGINT.
#include "lib/exit_signals.h"

#include "util/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace mq::lib {
namespace {

// Written by the signal handler only; set before the handler is installed.
volatile sig_atomic_t g_write_fd = -1;

extern "C" void on_exit_signal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a wake-up; losing this byte changes nothing.
  [[maybe_unused]] auto ignored = ::write(g_write_fd, &byte, 1);
  errno = saved;
}

}  // namespace

int install_exit_signals() {
  util::process::ignore_sigpipe();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_write_fd = fds[1];
  struct sigaction action = {};
  action.sa_handler = on_exit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  return fds[0];
}

}  // namespace mq::lib
