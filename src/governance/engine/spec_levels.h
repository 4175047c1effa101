// The engine's specification levels (cached per language for the life of the process) and the
// skills document of a role.
#pragma once

#include "util/core_error.h"
#include "util/json_read.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance::engine {

struct SpecLevel {
  std::string id;
  std::uint32_t rank = 0;
  std::string name;
  std::vector<std::string> sections;
  std::string briefing;
  friend bool operator==(const SpecLevel&, const SpecLevel&) = default;
};

struct SpecLevels {
  std::string projection;
  std::string language;
  std::string requested;
  bool fallback = false;
  std::vector<SpecLevel> levels;
  // Passed through to the window as the engine wrote them.
  std::vector<util::json::Value> problems;
};

// The levels for `lang` (none and "" share one entry): from the cache once one run succeeded,
// else `quillaret spec-levels --json [--lang <lang>]`, stored on success. engineUnavailable
// ("0.3.0") without the engine; engineFailed otherwise. Any thread; the engine runs unlocked.
[[nodiscard]] std::expected<SpecLevels, CoreError> spec_levels(const std::optional<std::string>& lang);

// Reads a report and checks its projection is "spec-levels/1" (engineFailed texts).
[[nodiscard]] std::expected<SpecLevels, CoreError> read_spec_levels(std::string_view bytes);

// {"projection","lang","requested","fallback","levels","problems"}, levels with their five keys.
[[nodiscard]] nlohmann::ordered_json to_json(const SpecLevels& levels);

struct SkillsOutcome {
  // The engine's standard output as written, from a run that exited 0.
  std::string document;
  // Why there is no document; starts with the command that was tried.
  std::optional<std::string> note;
};

// `quillaret skills --for <role> -d <root>`. Never fails: every failure becomes the note.
[[nodiscard]] SkillsOutcome skills_for(const std::filesystem::path& root, std::string_view role);

[[nodiscard]] util::json::Status read_json(util::json::Node node, SpecLevel& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, SpecLevels& out);

}  // namespace mq::governance::engine
