// The engine home and the application home, and the record folders inside the engine home.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "util/core_error.h"

namespace mq::paths {

// QUILLARET_HOME when it is set and not empty, else <user home>/.quillaret.
// The user home is HOME when set and not empty, else the folder the user database records for
// the real user. Nothing is cached, created or checked: every call reads the environment again.
// Fails only with noHomeDir (no QUILLARET_HOME and no user home). Callable from any thread.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> quillaret_home();

// <QUILLARET_HOME>/ui-state when QUILLARET_HOME is set and not empty, else <user home>/.morvaquentis.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> morvaquentis_home();

// The user's home folder: HOME when set and not empty, else the folder the user database records
// for the real user; none when neither gives one. Callable from any thread.
[[nodiscard]] std::optional<std::filesystem::path> user_home();

// <engine home>/threads; fails exactly when quillaret_home fails.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> threads_dir();

// <engine home>/developments; fails exactly when quillaret_home fails.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> developments_dir();

}  // namespace mq::paths
