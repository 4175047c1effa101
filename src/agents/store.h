// The profile store: one JSON file per agent profile in `<engine home>/agents`. Nothing is kept
// in memory; every call reads or writes the folder. Any thread; no lock is taken, and a reader
// sees the old or the new whole file because saves rename a complete temporary over it.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "agents/profile.h"
#include "util/core_error.h"

namespace mq::agents::profile {

using Path = std::filesystem::path;

// Every readable profile of `folder`, stably sorted by name bytes. Only "*.json" entries count;
// a file that cannot be read or parsed is skipped silently. A missing folder holds none;
// ioError when an existing one cannot be listed.
[[nodiscard]] std::expected<std::vector<AgentProfile>, CoreError> list_in(const Path& folder);
// The same over `<engine home>/agents` (noHomeDir).
[[nodiscard]] std::expected<std::vector<AgentProfile>, CoreError> list();

// The profile of `<folder>/<id>.json`: profileNotFound when the id names no file or the file
// cannot be read as UTF-8 text; profileInvalid when it does not parse.
[[nodiscard]] std::expected<AgentProfile, CoreError> load_from(const Path& folder, std::string_view id);
[[nodiscard]] std::expected<AgentProfile, CoreError> load(std::string_view id);

// The record a text holds; profileInvalid carrying `id` and the reader's message.
[[nodiscard]] std::expected<AgentProfile, CoreError> parse(std::string_view id, std::string_view text);

// Each passes when the part it looks at is absent; profileInvalid carrying `id` otherwise.
[[nodiscard]] std::expected<void, CoreError> check_briefing(std::string_view id, const AgentProfile& profile);
[[nodiscard]] std::expected<void, CoreError> check_transcript(std::string_view id, const AgentProfile& profile);
[[nodiscard]] std::expected<void, CoreError> check_one_shot(std::string_view id, const AgentProfile& profile);

}  // namespace mq::agents::profile

namespace mq::agents::store {

using Path = std::filesystem::path;

// `<folder>/<id>.json`.
[[nodiscard]] Path record_path(const Path& folder, std::string_view id);

// Checks in order (the id's slug, a command, briefing, transcript, one-shot), then writes the
// profile under its slug through a temporary renamed over the file. The profile as saved.
// invalidThreadName, profileInvalid, ioError; a failed save leaves the old file as it was.
[[nodiscard]] std::expected<profile::AgentProfile, CoreError> save(const Path& folder,
                                                                   const profile::AgentProfile& profile);

// Removes `<folder>/<id>.json`: profileNotFound when there is no such file or the id names none,
// ioError for another failure.
[[nodiscard]] std::expected<void, CoreError> remove(const Path& folder, std::string_view id);

}  // namespace mq::agents::store
