// The chain runner's record of a run (`.vzk/` in the folder it worked in), read on demand into one
// snapshot for the window; nothing is cached or written, and nothing in a record is an error.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/core_error.h"
#include "worker/vzk_record.h"

namespace mq::threads::registry {
class ThreadRegistry;
}  // namespace mq::threads::registry

namespace mq::runs::registry {
class RunRegistry;
}  // namespace mq::runs::registry

namespace mq::runs::dossier {

struct VzkSpend {
  std::optional<double> cost_usd;
  std::optional<std::uint64_t> duration_ms;
  std::optional<std::uint64_t> turns;
  [[nodiscard]] bool any() const { return cost_usd || duration_ms || turns; }
  friend bool operator==(const VzkSpend&, const VzkSpend&) = default;
};

struct Finding {
  bool blocking = false;
  std::optional<std::string> severity;
  std::optional<std::string> criterion;
  std::optional<std::string> file;
  std::optional<std::uint64_t> line;
  std::optional<std::string> summary;
  friend bool operator==(const Finding&, const Finding&) = default;
};

struct LastTool {
  std::string name;
  std::optional<std::string> hint;
  friend bool operator==(const LastTool&, const LastTool&) = default;
};

struct VzkNow {
  std::optional<LastTool> last_tool;
  std::optional<std::string> last_text;
  std::optional<std::string> last_subagent;
  std::optional<std::uint64_t> silent_for_ms;
  bool no_signal = true;
  friend bool operator==(const VzkNow&, const VzkNow&) = default;
};

struct VzkPhase {
  std::string dir;
  std::uint64_t iteration = 0;
  std::string role;
  std::uint64_t attempt = 0;
  bool live = false;
  std::optional<std::string> verdict;
  std::optional<VzkSpend> spend;
  std::vector<Finding> findings;
  std::optional<VzkNow> now;
  friend bool operator==(const VzkPhase&, const VzkPhase&) = default;
};

struct VzkLaunchPhase {
  std::string phase;
  std::optional<std::string> adapter;
  std::optional<std::string> adapter_version;
  std::optional<std::string> model;
  std::optional<std::string> measured_model;
  friend bool operator==(const VzkLaunchPhase&, const VzkLaunchPhase&) = default;
};

struct VzkLaunch {
  std::optional<std::string> profile;
  std::vector<VzkLaunchPhase> phases;
  friend bool operator==(const VzkLaunch&, const VzkLaunch&) = default;
};

struct VzkRunState {
  bool has_dossier = false;
  std::optional<std::string> shape;
  std::optional<std::uint64_t> ceiling;
  std::optional<std::string> outcome;
  std::vector<VzkPhase> phases;
  std::optional<VzkSpend> total;
  std::string read_at;
  std::optional<VzkLaunch> launch;
  friend bool operator==(const VzkRunState&, const VzkRunState&) = default;
};

// Keys in order, absent members left out.
void to_json(nlohmann::ordered_json& json, const VzkRunState& state);

// The text itself when it has at most `max` characters, else its first `max` and "…".
[[nodiscard]] std::string clip(std::string_view text, std::size_t max);

// Never fails; `now` stamps readAt and measures how long live phases have been silent.
[[nodiscard]] VzkRunState read(const std::filesystem::path& root, std::chrono::system_clock::time_point now);

// The lines of the last 256 KiB of a phase's trace, the first one always dropped.
[[nodiscard]] std::vector<std::string> tail_lines(const std::filesystem::path& file);

}  // namespace mq::runs::dossier

namespace mq::runs {

// What the last run in a thread's governed worktree concluded, and whether it can be resumed.
struct LastRun {
  bool resumable = false;
  std::optional<std::string> outcome;
  std::optional<std::uint64_t> iterations;
  std::optional<std::string> recorded_profile;
  friend bool operator==(const LastRun&, const LastRun&) = default;
};
void to_json(nlohmann::ordered_json& json, const LastRun& last);

// unknownRun {ordinal} when the registry does not hold the run.
[[nodiscard]] std::expected<dossier::VzkRunState, CoreError> vzk_state(registry::RunRegistry& registry,
                                                                       std::uint64_t ordinal);
[[nodiscard]] std::expected<std::optional<LastRun>, CoreError> vzk_last_run(
    const threads::registry::ThreadRegistry& threads, const std::string& thread_id);
[[nodiscard]] std::expected<bool, CoreError> vzk_run_exists(const threads::registry::ThreadRegistry& threads,
                                                            const std::string& thread_id);

}  // namespace mq::runs
