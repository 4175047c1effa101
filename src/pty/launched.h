// The session folders in which an agent session has already received real input
// (<application home>/launched.json): a profile that resumes by folder resumes only there.
#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>

#include "util/core_error.h"

namespace mq::pty::launched {

struct Launched {
  std::set<std::string> used;
};

// <application home>/launched.json. Failure: noHomeDir.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> path();
// Empty when missing or unreadable; empty with one warning when malformed.
[[nodiscard]] Launched load_from(const std::filesystem::path& file);
// Adds the folder (its text, invalid UTF-8 replaced); writes only when it was not there yet.
// Changes are serialised within the process. Failures: noHomeDir (a path without folder), ioError.
[[nodiscard]] std::expected<void, CoreError> mark_in(const std::filesystem::path& file, const std::filesystem::path& root);
// Whether the folder's text is in the set, compared byte for byte (links and trailing separators
// are not resolved).
[[nodiscard]] bool seen_in(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace mq::pty::launched
