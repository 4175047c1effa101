// What the work source of a governance root cannot do, asked before a chain starts, without
// building the source.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "worker/git_source.h"

namespace mq::worker {

// Never fails: an unreadable residence counts as github, and an engine that does not answer in
// time adds "noRoleInstructions".
[[nodiscard]] std::vector<std::string> degradations_of(const std::optional<std::filesystem::path>& governance,
                                                       git::Ask ask, std::chrono::milliseconds limit);

}  // namespace mq::worker
