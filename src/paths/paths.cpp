// The home rules: QUILLARET_HOME first, then the user home from HOME or the user database.
#include "paths/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "paths/home_sources.h"

namespace mq::paths {

namespace {

std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> lookup_user_database_home() {
  // One attempt with the buffer size the system recommends; a lookup that does not fit counts
  // as failed rather than being retried with a larger buffer.
  const long recommended = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(recommended > 0 ? static_cast<std::size_t>(recommended) : 512);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

// QUILLARET_HOME's value when it decides the homes.
std::optional<std::string> quillaret_override(const HomeSources& sources) {
  auto value = sources.env("QUILLARET_HOME");
  if (!value || value->empty()) return std::nullopt;
  return value;
}

std::optional<std::filesystem::path> user_home(const HomeSources& sources) {
  if (auto home = sources.env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
  if (auto home = sources.user_database_home(); home && !home->empty()) {
    return std::filesystem::path(*home);
  }
  return std::nullopt;
}

// path::operator/ adds a separator only when the left side does not already end with one, so a
// value with a trailing "/" still gets a single "/" before the appended name.
std::expected<std::filesystem::path, CoreError> in_user_home(const HomeSources& sources,
                                                             const char* name) {
  auto home = user_home(sources);
  if (!home) return std::unexpected(CoreError::no_home_dir());
  return *home / name;
}

}  // namespace

std::expected<std::filesystem::path, CoreError> quillaret_home(const HomeSources& sources) {
  if (auto value = quillaret_override(sources)) return std::filesystem::path(*value);
  return in_user_home(sources, ".quillaret");
}

namespace {

std::expected<std::filesystem::path, CoreError> in_engine_home(const HomeSources& sources,
                                                               const char* name) {
  auto home = quillaret_home(sources);
  if (!home) return std::unexpected(std::move(home).error());
  return *home / name;
}

}  // namespace

HomeSources system_home_sources() {
  return {.env = read_env, .user_database_home = lookup_user_database_home};
}

std::optional<std::filesystem::path> user_home() { return user_home(system_home_sources()); }

std::expected<std::filesystem::path, CoreError> morvaquentis_home(const HomeSources& sources) {
  if (auto value = quillaret_override(sources)) return std::filesystem::path(*value) / "ui-state";
  return in_user_home(sources, ".morvaquentis");
}

std::expected<std::filesystem::path, CoreError> quillaret_home() {
  return quillaret_home(system_home_sources());
}

std::expected<std::filesystem::path, CoreError> morvaquentis_home() {
  return morvaquentis_home(system_home_sources());
}

std::expected<std::filesystem::path, CoreError> threads_dir(const HomeSources& sources) {
  return in_engine_home(sources, "threads");
}

std::expected<std::filesystem::path, CoreError> developments_dir(const HomeSources& sources) {
  return in_engine_home(sources, "developments");
}

std::expected<std::filesystem::path, CoreError> threads_dir() {
  return threads_dir(system_home_sources());
}

std::expected<std::filesystem::path, CoreError> developments_dir() {
  return developments_dir(system_home_sources());
}

}  // namespace mq::paths
