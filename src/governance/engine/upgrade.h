// The engine operations of project creation and import: the upgrade report and write, init and
// adopt. Each passes its version gate, runs the engine once and blocks until it ends.
#pragma once

#include "util/core_error.h"
#include "util/json_read.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance::engine {

inline constexpr std::string_view upgrade_minimum = "0.15.0";
inline constexpr std::string_view init_minimum = "0.18.0";
inline constexpr std::string_view adopt_minimum = "0.21.0";

struct UpgradeChange {
  std::string file;
  std::string what;
  friend bool operator==(const UpgradeChange&, const UpgradeChange&) = default;
};

struct UpgradeStep {
  std::string to;
  std::vector<std::string> adr;
  std::string title;
  std::vector<UpgradeChange> changes;
  friend bool operator==(const UpgradeStep&, const UpgradeStep&) = default;
};

struct UpgradeRegenerate {
  std::string file;
  std::string why;
  friend bool operator==(const UpgradeRegenerate&, const UpgradeRegenerate&) = default;
};

struct UpgradeTree {
  bool git = false;
  bool dirty = false;
  std::vector<std::string> entries;
  friend bool operator==(const UpgradeTree&, const UpgradeTree&) = default;
};

struct UpgradeReport {
  std::string projection;
  std::string from;
  bool stamped = false;
  std::string to;
  bool behind = false;
  std::vector<UpgradeStep> steps;
  std::vector<UpgradeRegenerate> regenerate;
  UpgradeTree tree;
  friend bool operator==(const UpgradeReport&, const UpgradeReport&) = default;
};

// The outcome of init and adopt: the engine's words and how it ended. A non-zero status is an
// ordinary outcome here; the callers word the failure.
struct EngineRun {
  // Trimmed standard output, then the trimmed standard error after a blank line (or alone).
  std::string text;
  // The exit status; absent when a signal ended the engine.
  std::optional<std::int32_t> code;
  bool success = false;
};

// The outcome of upgrade_write.
struct UpgradeWrite {
  std::string text;
  bool success = false;
};

// `quillaret upgrade --json -d <root>` (gate "0.15.0"): the report, nothing when the engine exits
// 3 (not a governance repository), or engineFailed (status, unreadable report, a projection other
// than "upgrade/1").
[[nodiscard]] std::expected<std::optional<UpgradeReport>, CoreError> upgrade_report(const std::string& root);
// `quillaret upgrade --write --yes -d <root>` (gate "0.15.0").
[[nodiscard]] std::expected<UpgradeWrite, CoreError> upgrade_write(const std::string& root);
// `quillaret init -n <name> -f <foundational> -d <dir>` (gate "0.18.0"); the new repository is
// expected at <dir>/<name>-engineering.
[[nodiscard]] std::expected<EngineRun, CoreError> init(const std::string& name, const std::string& foundational,
                                                      const std::string& dir);
// `quillaret adopt -s <source>` (gate "0.21.0"), no -d: the repository is expected beside the
// source, at <source>-engineering.
[[nodiscard]] std::expected<EngineRun, CoreError> adopt(const std::string& source);

// Reads the report strictly: listed keys once each, no null anywhere, unknown keys skipped.
[[nodiscard]] util::json::Result<UpgradeReport> read_upgrade_report(std::string_view bytes);
// The text of a finished run as EngineRun::text words it.
[[nodiscard]] std::string run_text(std::string_view out, std::string_view err);

[[nodiscard]] util::json::Status read_json(util::json::Node node, UpgradeChange& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, UpgradeStep& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, UpgradeRegenerate& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, UpgradeTree& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, UpgradeReport& out);

}  // namespace mq::governance::engine
