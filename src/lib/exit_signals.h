// SIGTERM and SIGINT turned into a readable file descriptor for the event loop; SIGPIPE ignored.
#pragma once

namespace mq::lib {

// Ignores SIGPIPE (a closed pipe then fails the write with EPIPE instead of killing the process)
// and routes SIGTERM and SIGINT to a self-pipe whose read end is returned: it turns readable once
// either signal arrives. The handler only writes one byte (async-signal-safe). Call once, on the
// main thread, before other threads start. Returns -1 when the pipe cannot be made (the signals
// then keep their default action).
[[nodiscard]] int install_exit_signals();

}  // namespace mq::lib
