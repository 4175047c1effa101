// Runs a child program to completion, capturing or streaming its standard output and error.
#pragma once

#include "util/fs_error.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mq::util::process {

// What to run. `program` is a path when it contains '/', otherwise it is looked up in the PATH of
// the child's environment (after `env_set`/`env_remove`), as execvp would.
struct Command {
  std::string program;
  // Arguments after argv[0]; argv[0] is `program` as given.
  std::vector<std::string> args;
  // The child's environment is this process's environment (read at the call: nothing may
  // setenv concurrently), minus `env_remove`, then with `env_set` added or replaced (so a name
  // in both ends up set).
  std::vector<std::pair<std::string, std::string>> env_set;
  std::vector<std::string> env_remove;
  // Working folder of the child; this process's own when absent.
  std::optional<std::filesystem::path> working_folder;
  // Bytes fed to the child's standard input, then closed; /dev/null when absent.
  std::optional<std::string> stdin_bytes;
  // When set and exceeded, the child's process group is stopped (see `kill_grace`).
  std::optional<std::chrono::milliseconds> time_limit;
  // When a stop is requested, the child's process group is stopped (see `kill_grace`).
  std::stop_token cancel;
  // A stopped child first gets SIGTERM (so git can remove its lock files), then SIGKILL when it
  // or its pipes are still alive after this long.
  std::chrono::milliseconds kill_grace{2000};
};

enum class StopReason { none, time_limit, cancelled };

// How the child ended. Exactly one of `exit_code` and `signal` is set.
struct Termination {
  std::optional<int> exit_code;
  std::optional<int> signal;
  // Set when this runner stopped the child; the child's own ending is still reported above
  // (usually the signal it was sent, but it may have exited first).
  StopReason stopped = StopReason::none;

  [[nodiscard]] bool success() const { return exit_code == 0 && stopped == StopReason::none; }
};

struct Output {
  Termination termination;
  std::string out;
  std::string err;
};

enum class SpawnFailure {
  // No such program: the path does not exist, or the name is on no folder of PATH.
  not_found,
  // A file of that name exists but cannot be executed (no permission, a folder, a bad format).
  not_executable,
  // The working folder does not exist or is not a folder.
  bad_working_folder,
  // Anything else (out of pipes, processes or memory, ...).
  other,
};

struct SpawnError {
  SpawnFailure kind = SpawnFailure::other;
  IoError io;
};

enum class Stream { out, err };

// Receives each chunk of output as it is read (at most 64 KiB, never empty, not aligned to lines
// or characters), always on the thread that called run_streaming.
using OutputSink = std::function<void(Stream, std::string_view)>;

// Starts the command and blocks the calling thread until the child has exited and both of its
// output pipes are closed, collecting both outputs whole. Any thread may call; the child is
// reaped here (waitpid on its own pid only). A child that exits normally while something it left
// behind still holds its pipes keeps this call waiting, unless a time limit or cancel is set.
// Failure: the child could not be started (nothing is left running then).
[[nodiscard]] std::expected<Output, SpawnError> run(const Command& command);

// As `run`, but hands each chunk to `sink` instead of collecting it.
[[nodiscard]] std::expected<Termination, SpawnError> run_streaming(const Command& command,
                                                                   const OutputSink& sink);

// Makes this process ignore SIGPIPE, so that writing to a pipe whose reader has gone fails with
// EPIPE instead of ending the process. Both programs call it at start; `run` calls it too before
// writing standard input. Children get the default disposition back.
void ignore_sigpipe();

}  // namespace mq::util::process
