// The threads whose agent session the user stopped (<application home>/stopped.json), so that the
// window does not start those sessions by itself at the next opening.
#pragma once

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/core_error.h"

namespace mq::stopped_sessions {

struct Stopped {
  std::set<std::string> stopped;
};

// <application home>/stopped.json; the empty path without an application home.
[[nodiscard]] std::filesystem::path file();
// The stopped thread ids, ascending; empty without an application home.
[[nodiscard]] std::vector<std::string> list();
// Empty when missing or unreadable; empty with one warning when malformed.
[[nodiscard]] Stopped load_from(const std::filesystem::path& path);
// Failures: noHomeDir (a path without folder), ioError.
[[nodiscard]] std::expected<void, CoreError> save(const std::filesystem::path& path, const Stopped& set);
// Add / remove one thread; the file is written only when the set changes. Changes of the file are
// serialised within the process. Failures: those of save.
[[nodiscard]] std::expected<void, CoreError> mark_in(const std::filesystem::path& path, std::string_view thread_id);
[[nodiscard]] std::expected<void, CoreError> clear_in(const std::filesystem::path& path, std::string_view thread_id);

}  // namespace mq::stopped_sessions
