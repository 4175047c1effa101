// The launch calls of the governance engine: the version gate every one of them passes first, the
// judge of a finished run, the launch-plan call and the lanes of a root. Nothing is cached and
// nothing is locked; each call blocks its thread until the engine exits (no time limit).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "governance/launch/report.h"
#include "util/core_error.h"
#include "util/process.h"

namespace mq::governance::launch {

inline constexpr std::string_view launch_minimum = "0.9.0";

// engineUnavailable / engineTooOld with "0.9.0"; asks the engine for its version every time.
[[nodiscard]] std::expected<void, CoreError> ready();

// A finished run of `quillaret <subcommand>`: its standard output on exit 0, none on exit 3 (the
// root is not governed), engineFailed "`quillaret <sub>` salió con <code|signal>[: <stderr>]".
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> run(std::string_view subcommand,
                                                                       const util::process::Output& finished);

struct PlanOptions {
  std::optional<std::string> set;       // passed even when empty
  std::optional<std::string> artifact;  // passed only when not empty
  std::optional<std::string> id;        // passed even when empty
  std::optional<std::string> title;     // passed only when not empty
};

// The arguments after the program name.
[[nodiscard]] std::vector<std::string> plan_args(const std::filesystem::path& root, const PlanOptions& options);

// `quillaret launch-plan --json -d <root> ...`: the report, none when the root is not governed.
// engineUnavailable, engineTooOld, engineFailed.
[[nodiscard]] std::expected<std::optional<LaunchPlan>, CoreError> plan_raw(const std::filesystem::path& root,
                                                                           const PlanOptions& options = {});

// As plan_raw; a root that is not governed is engineFailed "<root> is not a governance repository".
[[nodiscard]] std::expected<LaunchPlan, CoreError> plan(const std::filesystem::path& root,
                                                        const PlanOptions& options);

// "<root> is not a governance repository" as engineFailed.
[[nodiscard]] CoreError not_governed(const std::filesystem::path& root);

// The first set whose roles hold every requested name (any set when none is requested); none.
[[nodiscard]] const RoleSet* set_for_roles(const std::vector<RoleSet>& sets, const std::vector<std::string>& roles);

// The lane of each planned root of the first set that has every role; empty when the root is not
// governed, has no such set, or the set has no plan.
[[nodiscard]] std::expected<std::vector<RepoLane>, CoreError> lanes_for(const std::filesystem::path& root,
                                                                        const std::vector<std::string>& roles);

}  // namespace mq::governance::launch
