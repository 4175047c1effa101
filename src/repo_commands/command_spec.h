// What a run is and how a chain-runner run starts, and one command to start: program, arguments
// and extra environment. These travel in command arguments, the run registry, its file, run events
// and error data.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json_read.h"

namespace mq::commands {

// Travels as "build", "run", "test" or "vzk".
enum class RunKind { build, run, test, vzk };
// Travels as "fresh", "resume" or "chain".
enum class RunMode { fresh, resume, chain };

[[nodiscard]] std::string_view to_string(RunKind kind);
[[nodiscard]] std::string_view to_string(RunMode mode);
[[nodiscard]] util::json::Status read_json(util::json::Node node, RunKind& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, RunMode& out);
void to_json(nlohmann::ordered_json& json, RunKind kind);
void to_json(nlohmann::ordered_json& json, RunMode mode);

struct CommandSpec {
  std::string command;
  std::vector<std::string> args;
  // Absent (or null when read): no variables. An empty map is still written, as {}.
  std::optional<std::map<std::string, std::string>> env;
  friend bool operator==(const CommandSpec&, const CommandSpec&) = default;
};

// What to run for `build` and `run` in one repository, named by the repository's path as text.
struct RepoCommands {
  std::string repo;
  std::optional<CommandSpec> build;
  std::optional<CommandSpec> run;
  friend bool operator==(const RepoCommands&, const RepoCommands&) = default;
};

// Keys not listed are ignored; a listed key given twice is refused.
[[nodiscard]] util::json::Status read_json(util::json::Node node, CommandSpec& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, RepoCommands& out);
// Only the listed keys, in their order; `args` always, `env` only when present.
void to_json(nlohmann::ordered_json& json, const CommandSpec& spec);
void to_json(nlohmann::ordered_json& json, const RepoCommands& entry);

}  // namespace mq::commands
