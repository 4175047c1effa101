// Running the governance engine `quillaret`: its command, its version gate and runs of an engine
// given by path. Nothing here keeps state or takes a lock; every run blocks the calling thread
// until the child exits, without a time limit.
#pragma once

#include "util/core_error.h"
#include "util/process.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance::engine {

inline constexpr std::string_view program_name = "quillaret";
inline constexpr std::string_view model_minimum = "0.3.0";
inline constexpr std::string_view test_minimum = "0.14.0";

// An engine program run by path (the one recorded for a thread).
struct Registered {
  std::string program;
  std::vector<std::string> args;

  // The engine at `path`, without leading arguments; a path that is not UTF-8 is taken lossily.
  [[nodiscard]] static Registered at(const std::filesystem::path& path);
};

// The outcome of `invoke_at`. The run succeeded exactly when `code` is 0.
struct Invocation {
  std::string transcript;
  std::string stdout_bytes;       // as the engine wrote it, undecoded
  std::optional<std::int32_t> code;  // absent after a signal or a failed start
};

struct EngineStatus {
  bool available = false;
  std::optional<std::string> version;
  bool test_available = false;
};

// The engine named bare, standard input from the null device, this process's working folder and
// environment (so the PATH start-up took from the login shell finds it). Callers append their
// arguments and set nothing else.
[[nodiscard]] util::process::Command engine_command();

// Runs `engine` with its leading args, then `args`, then "-d" and `dir`. Never fails: a failed
// start shows in the transcript and leaves `code` absent.
[[nodiscard]] Invocation invoke_at(const Registered& engine, const std::vector<std::string>& args,
                                   const std::filesystem::path& dir);

// The engine's trimmed version text, or nothing when it is not on the PATH, does not start, does
// not exit with 0 or prints nothing on standard output.
[[nodiscard]] std::optional<std::string> version();

// Whether version `found` is `minimum` or newer: leading "v"s dropped, dot-separated pieces read
// from their leading digits (none or too many reads 0), missing pieces read 0.
[[nodiscard]] bool at_least(std::string_view found, std::string_view minimum);

// The gate: `engineUnavailable` (minimum) when the engine is missing or gives no version,
// `engineTooOld` (found, minimum) when it is older. Probes anew on every call.
[[nodiscard]] std::expected<void, CoreError> ready(std::string_view minimum);

// The engine's status for the window; never fails.
[[nodiscard]] EngineStatus status();
// {"available","version","minimum","testAvailable","testMinimum"}, version null when absent.
[[nodiscard]] nlohmann::ordered_json to_json(const EngineStatus& status);

// The transcript of a finished run: `command_line`, then the trimmed standard output and the
// trimmed standard error, each after a line feed when not empty.
[[nodiscard]] std::string transcript_of(std::string_view command_line, const util::process::Output& output);

}  // namespace mq::governance::engine
