// Internal to the process runner: preparing and starting one child with posix_spawn.
#pragma once

#include "util/fd.h"
#include "util/process.h"

#include <sys/types.h>

namespace mq::util::process::detail {

// The started child and this process's ends of its pipes (all close-on-exec).
struct Spawned {
  pid_t pid = -1;
  UniqueFd stdin_write;  // Only when the command has stdin bytes.
  UniqueFd out_read;
  UniqueFd err_read;
};

// Builds the child's environment as "NAME=value" entries (see Command).
[[nodiscard]] std::vector<std::string> child_environment(const Command& command);

// The PATH of a "NAME=value" environment, or execvp's default search path when it has none.
[[nodiscard]] std::string_view search_path_of(const std::vector<std::string>& environment);
// Finds the file to execute for `program` in the colon-separated `search_path` (unused when the
// program contains '/'). An empty entry means the current folder, as for execvp.
[[nodiscard]] std::expected<std::string, SpawnError> locate_program(const std::string& program,
                                                                    std::string_view search_path);

// Starts the child in a process group of its own, with default signal dispositions and an empty
// signal mask. Failure: nothing was started and every descriptor opened here is closed.
[[nodiscard]] std::expected<Spawned, SpawnError> spawn(const Command& command);

}  // namespace mq::util::process::detail
