// A profile's waiting setup: the hooks that make an agent create its waiting and working marker
// files, installed in the user's home folder. Checking reads those files (and may run the
// profile's verify command); repairing writes them and points the profile at the marker files.
// Paths are written from the user's home folder ("~/...").
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/profile.h"
#include "util/core_error.h"

namespace mq::agents::waiting_setup {

using Path = std::filesystem::path;

inline constexpr std::chrono::milliseconds verify_time_limit{10'000};

struct StepStatus {
  std::string describe;
  bool satisfied = false;
  std::string path;
  friend bool operator==(const StepStatus&, const StepStatus&) = default;
};

enum class Verified { yes, no, unknown };

struct SetupStatus {
  bool profile_ready = false;
  std::vector<StepStatus> steps;
  Verified verified = Verified::unknown;
  friend bool operator==(const SetupStatus&, const SetupStatus&) = default;
};

// {describe, satisfied, path}; {profileReady, steps, verified} with verified as "yes", "no", "unknown".
void to_json(nlohmann::ordered_json& json, const StepStatus& status);
void to_json(nlohmann::ordered_json& json, const SetupStatus& status);

// `text` under `home`: it must be "~" alone or begin with "~/" or "~\"; the rest is walked part
// by part, "." parts skipped, plain names appended, a ".." or root part giving none. Touches no
// file; an empty `home` tests only the form. Any thread.
[[nodiscard]] std::optional<Path> resolve_under_home(const Path& home, std::string_view text);

// Where a step's file really is: `text` resolved under `home`, then its links followed (the
// deepest existing ancestor, and the file itself when it is a link). None when the form is refused
// or the real location lies outside the real home folder, so that a link cannot carry a write out
// of it. Writing to the answer writes through a link and leaves the link in place.
[[nodiscard]] std::optional<Path> real_under_home(const Path& home, std::string_view text);

// The content of a JSON file: an empty object for a missing, unreadable or blank file; ioError
// "{} no es JSON válido ({})…" when it does not parse. Objects come back with sorted keys.
[[nodiscard]] std::expected<nlohmann::json, CoreError> read_json(const Path& path);

// `ours` merged into `current`: arrays keep the elements of `current` whose compact text does not
// contain `marker`, then take all of `ours`; objects merge key by key; anything else is `ours`.
// `marker` must not be empty (it would match every element): callers refuse such steps.
[[nodiscard]] nlohmann::json merge(const nlohmann::json& current, const nlohmann::json& ours, std::string_view marker);

// Replaces `path` with `bytes` through a temporary ending in ".setup.tmp" beside it, creating
// missing folders first. ioError "{} no tiene directorio padre" for a path without a parent, or
// the system's error.
[[nodiscard]] std::expected<void, CoreError> write_atomically(const Path& path, std::string_view bytes);

// Whether the step's file already holds what the step would write (`path` is the real location).
// A jsonMerge step passes read_json's failure on; one without a marker is never satisfied.
[[nodiscard]] std::expected<bool, CoreError> satisfied(const profile::WaitingSetupStep& step, const Path& path);

// The setup's state under `home`: every step's status, whether the profile names the setup's
// marker files, and the verify command's verdict (run for at most `verify_limit`, its whole
// process group killed after that: unknown). Never fails; blocks while the verify command runs.
[[nodiscard]] SetupStatus check(const profile::AgentProfile& profile, const Path& home,
                                std::chrono::milliseconds verify_limit = verify_time_limit);

// Writes every step in order (a failure stops there; earlier steps stay written), then points the
// profile's waitingFile (and workingFile when the setup has one) at the setup's files and checks
// again. ioError for a profile without a setup, a path outside the home folder, a merge step
// without a marker, an unparsable JSON file (left untouched) or a failed write.
[[nodiscard]] std::expected<std::pair<profile::AgentProfile, SetupStatus>, CoreError> repair(
    const profile::AgentProfile& profile, const Path& home, std::chrono::milliseconds verify_limit = verify_time_limit);

}  // namespace mq::agents::waiting_setup
