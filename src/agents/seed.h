// Seeding the user's profile folder from the profiles shipped beside the program: missing ones
// are copied, and a user file still equal to an older shipped version is brought forward.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/core_error.h"

namespace mq::agents::profile {

using Path = std::filesystem::path;

// `<resource_dir>/agents` when it is a folder, else the source tree's `agents` fixed at build
// time when that is one; else none.
[[nodiscard]] std::optional<Path> shipped_profiles_dir(const Path& resource_dir);

// For each shipped "<stem>.json": writes it (byte for byte, through a temporary renamed over the
// target) when the user has no such file, or when the user's file parses and equals a version
// under `_superseded/<stem>/`; keeps it otherwise. The stems written, sorted. ioError when a
// folder cannot be made or listed, or a copy or rename fails (earlier writes stay).
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> seed_into(const Path& shipped,
                                                                           const Path& user_folder);

// seed_into `<engine home>/agents` (noHomeDir).
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> seed_defaults(const Path& shipped);

}  // namespace mq::agents::profile
