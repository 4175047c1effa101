// Where the home rules read their inputs from, so tests can stand in for the environment and user database.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/core_error.h"

namespace mq::paths {

struct HomeSources {
  // The raw value of an environment variable, or nullopt when it is unset.
  std::function<std::optional<std::string>(const char* name)> env;
  // The home folder the user database records for the process's real user, or nullopt when
  // the lookup fails.
  std::function<std::optional<std::string>()> user_database_home;
};

// The real environment and user database; the functions of paths.h use these.
[[nodiscard]] HomeSources system_home_sources();

[[nodiscard]] std::expected<std::filesystem::path, CoreError> quillaret_home(const HomeSources& sources);
[[nodiscard]] std::expected<std::filesystem::path, CoreError> morvaquentis_home(const HomeSources& sources);
[[nodiscard]] std::expected<std::filesystem::path, CoreError> threads_dir(const HomeSources& sources);
[[nodiscard]] std::expected<std::filesystem::path, CoreError> developments_dir(const HomeSources& sources);

}  // namespace mq::paths
