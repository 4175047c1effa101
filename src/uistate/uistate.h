// The window's UI-state file, state.json in the application home: its records, loading,
// pruning against the known threads, and saving by atomic replace.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "util/core_error.h"
#include "util/json.h"

namespace mq::uistate {

struct PanelSizes {
  std::optional<double> rail;
  std::optional<double> tree;
  std::optional<bool> rail_collapsed;
  std::optional<bool> tree_collapsed;
  std::optional<bool> stage_collapsed;
  std::optional<double> output;
  std::optional<bool> output_collapsed;
  friend bool operator==(const PanelSizes&, const PanelSizes&) = default;
};

struct OpenFile {
  std::string root;
  std::string path;
  friend bool operator==(const OpenFile&, const OpenFile&) = default;
};

struct ThreadTabs {
  std::vector<OpenFile> files;
  std::optional<std::string> active;
  friend bool operator==(const ThreadTabs&, const ThreadTabs&) = default;
};

struct Typography {
  std::optional<std::string> family;
  std::optional<double> size;
  friend bool operator==(const Typography&, const Typography&) = default;
};

struct ViewSettings {
  std::optional<Typography> app;
  std::optional<Typography> terminal;
  std::optional<Typography> tasks;
  std::optional<std::string> theme;
  friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};

struct UiState {
  std::optional<std::string> active_thread;
  std::optional<std::string> active_project;
  std::optional<std::vector<std::string>> collapsed_nodes;
  PanelSizes panel_sizes;
  std::map<std::string, ThreadTabs> tabs;
  std::optional<ViewSettings> view;
  std::map<std::string, std::map<std::string, std::string>> run_roots;
  // Top-level keys this version does not know, written back after the known ones.
  std::map<std::string, nlohmann::ordered_json> unknown;
  friend bool operator==(const UiState&, const UiState&) = default;
};

// Strict readers (a nested record also reads from an array of its fields in order).
[[nodiscard]] util::json::Status read_json(util::json::Node node, PanelSizes& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, OpenFile& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, ThreadTabs& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, Typography& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, ViewSettings& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, UiState& out);

// The record in its key order, absent optional fields left out.
[[nodiscard]] nlohmann::ordered_json to_json(const UiState& state);

// "state.json" in the application home; noHomeDir without a home.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> state_path();

// The state in the file; the default state when there is no home or no readable file. A file
// that does not read as a state is warned about ("[uistate] … is unreadable, starting fresh: …")
// and left in place. Never fails. Any thread.
[[nodiscard]] UiState load();

// `state` without the tabs of unknown threads, with "activeThread" cleared when it names one, and
// with the open files that no longer name an existing regular file dropped.
[[nodiscard]] UiState prune(UiState state, const std::set<std::string>& known_threads);

// Writes `state` whole (pretty layout) by atomic replace, creating the folder. Fails with
// noHomeDir or ioError; on failure state.json is as it was. Any thread.
[[nodiscard]] std::expected<void, CoreError> save(const UiState& state);

}  // namespace mq::uistate
