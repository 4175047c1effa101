// The fixed list of the 149 commands: name, owning subsystem and where each runs.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mq::lib {

// Where a command's handler runs: inside the dispatch call on the calling (main) thread, or as a
// task on the pool.
enum class Execution : std::uint8_t { in_call, task };

struct CommandInfo {
  std::string_view name;
  // The subsystem that owns the command (2 Local state and diagnostics … 12 Publication).
  int subsystem = 0;
  Execution execution = Execution::task;
};

// Every command, in the order of the command list. Names are unique, 7 to 30 bytes long.
[[nodiscard]] std::span<const CommandInfo> command_list();

inline constexpr std::size_t shortest_command_name = 7;
inline constexpr std::size_t longest_command_name = 30;

}  // namespace mq::lib
