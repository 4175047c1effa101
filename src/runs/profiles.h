// The chain runner's executable and the short questions asked of it: its profiles, whether it
// accepts one, and what a recorded run concluded.
//
// Each question is a child process with no input that must answer within the time limit; several
// may run at once. No state, no locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/core_error.h"
#include "util/fs_error.h"

namespace mq::runs {

// The declared runner, checked: vzkExeUndeclared, vzkExeMissing {path}.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> questioned_exe();
// The preference as written, unchecked.
[[nodiscard]] std::optional<std::filesystem::path> configured_vzk_exe();

}  // namespace mq::runs

namespace mq::runs::profiles {

struct RunnerAnswer {
  std::string stdout_text;
  std::string stderr_text;
  // Absent when a signal ended the child.
  std::optional<std::int32_t> code;
};

// How long a question may take; tests shorten it.
[[nodiscard]] std::chrono::milliseconds& answer_limit();

// Runs `exe` with exactly `args`, standard input closed, both outputs drained while it runs.
// Failures: it could not be started, or it did not answer in time (killed and reaped; the text is
// "it did not answer in 10 seconds").
[[nodiscard]] std::expected<RunnerAnswer, util::IoError> ask_with(const std::filesystem::path& exe,
                                                                 const std::vector<std::string>& args);

struct ProfilePhase {
  std::string phase;
  std::string adapter;
  std::string model;
  friend bool operator==(const ProfilePhase&, const ProfilePhase&) = default;
};

struct VzkProfile {
  std::string id;
  std::vector<ProfilePhase> phases;  // architect, transcriber, developer, reviewer
  friend bool operator==(const VzkProfile&, const VzkProfile&) = default;
};

struct VzkProfiles {
  std::string default_profile;
  std::string path;
  std::vector<VzkProfile> profiles;  // in the document's order
  friend bool operator==(const VzkProfiles&, const VzkProfiles&) = default;
};

void to_json(nlohmann::ordered_json& json, const VzkProfiles& profiles);

// The document of `profiles --json`, read strictly (see discover).
[[nodiscard]] std::expected<VzkProfiles, std::string> read_document(std::string_view text);

// `exe profiles --json`: profilesNotExecutable, profilesIncompatible (exit 2), profilesNotADocument,
// profilesEmpty, profilesDefaultMissing, profilesExitCode.
[[nodiscard]] std::expected<VzkProfiles, CoreError> discover(const std::filesystem::path& exe);
// `exe profiles --check <profile>`: profilesNotExecutable, profileCheckFailed.
[[nodiscard]] std::expected<void, CoreError> check(const std::filesystem::path& exe, const std::string& profile);

// At most 2000 bytes, cut at a character boundary, then "…".
[[nodiscard]] std::string clipped(std::string_view text);

}  // namespace mq::runs::profiles

namespace mq::runs {

// questioned_exe, then check.
[[nodiscard]] std::expected<void, CoreError> vzk_profile_check(const std::string& profile);

}  // namespace mq::runs

namespace mq::runs::verdict {

struct Decided {
  std::string outcome;  // APPROVED, BLOCKED, ESCALATED or NO_CONVERGENCE
  std::optional<std::uint64_t> iterations;
  friend bool operator==(const Decided&, const Decided&) = default;
};
struct Undecided {
  std::optional<std::string> recorded_profile;
  friend bool operator==(const Undecided&, const Undecided&) = default;
};
using Verdict = std::variant<Decided, Undecided>;

// `exe show <record> --json`; every failure is Undecided without a profile.
[[nodiscard]] Verdict of(const std::filesystem::path& exe, const std::filesystem::path& record);
// The same from the answer's text.
[[nodiscard]] Verdict from_answer(std::string_view text);

}  // namespace mq::runs::verdict
