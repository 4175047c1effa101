// The user's preferences, preferences.json in the application home: the record, its strict
// reading (unknown keys kept), loading that never fails, saving by atomic replace, and the two
// flags that tell the window whether a named file is missing.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/core_error.h"
#include "util/json.h"

namespace mq::preferences {

struct Preferences {
  std::optional<std::string> kestrune_exe;
  // Answer-only: never written to the file.
  std::optional<bool> kestrune_exe_missing;
  std::optional<std::string> terminal_shell;
  std::optional<std::string> ombrisk_url;
  std::optional<std::string> ombrisk_token_path;
  std::optional<std::string> ombrisk_client_token_path;
  // Answer-only: never written to the file.
  std::optional<bool> ombrisk_client_token_path_missing;
  std::vector<std::string> ombrisk_domains;
  // Keys this version does not know, kept with their values (objects inside sorted by key).
  std::map<std::string, nlohmann::json> unknown;

  friend bool operator==(const Preferences&, const Preferences&) = default;
};

[[nodiscard]] util::json::Status read_json(util::json::Node node, Preferences& out);

// The record in its key order: absent texts and flags and an empty domain list left out,
// unknown keys last in ascending order.
[[nodiscard]] nlohmann::ordered_json to_json(const Preferences& preferences);

// "preferences.json" in the application home; noHomeDir without a home.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> preferences_path();

// The file's record, or the defaults when there is no home or no readable file. A file that does
// not read as preferences is warned about ("[preferences] … is unreadable, starting fresh: …")
// and left in place. Never fails; every call reads the file again. Any thread.
[[nodiscard]] Preferences load();

// Replaces the file with `preferences` (the two flags are never written). Fails with noHomeDir
// or ioError; on failure the old file is untouched. Any thread.
[[nodiscard]] std::expected<void, CoreError> save(const Preferences& preferences);

// `preferences` with both flags set: "kestruneExeMissing" when kestruneExe is present and names
// no regular file; "ombriskClientTokenPathMissing" when that path is present, not blank, and
// names no regular file. Relative paths are taken from the working folder.
[[nodiscard]] Preferences with_missing_resolved(Preferences preferences);

}  // namespace mq::preferences
