// The views of projects that the window receives: a project, its outside folders, an entry of the
// recent list; and the changes an update carries.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "developments/model.h"
#include "projects/machine.h"
#include "projects/store.h"

namespace mq::projects {

// One declared outside folder as the window sees it.
struct ExternalProject {
  std::string path;      // as stored: relative to the root, or absolute
  bool outside = false;  // the stored path is absolute
  bool missing = false;  // nothing exists at the resolved path
  friend bool operator==(const ExternalProject&, const ExternalProject&) = default;
};

struct Project {
  std::string id;
  std::string name;
  std::string description;
  std::string root;
  std::vector<ExternalProject> externals;
  std::optional<std::string> agent_profile_id;
  bool open = false;
  std::optional<machine::ProjectView> view;
  std::vector<std::string> thread_ids;
  std::vector<developments::model::Development> developments;
  // Set when this folder carries the id of a project open from another folder: that folder.
  std::optional<std::string> duplicate_of;
  std::optional<std::string> source_repository;
  std::optional<std::string> trunk;
  std::optional<bool> auto_propose;
};

// One entry of the recent-projects list.
struct ProjectRef {
  std::string id;
  std::string name;
  std::string root;
  bool missing = false;
  friend bool operator==(const ProjectRef&, const ProjectRef&) = default;
};

// What an update changes; an absent field changes nothing.
struct ProjectUpdate {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> agent_profile_id;
  std::optional<machine::ProjectView> view;
  std::optional<std::vector<std::string>> externals;
  std::optional<std::string> trunk;
  std::optional<bool> auto_propose;
};

// Keys in the window's order; absent optional keys left out, never null.
[[nodiscard]] nlohmann::ordered_json to_json(const ExternalProject& external);
[[nodiscard]] nlohmann::ordered_json to_json(const Project& project);
[[nodiscard]] nlohmann::ordered_json to_json(const ProjectRef& ref);

// The view of the project at `root` from its declaration and, when there is one, its state: the
// state's threads that `known` holds, its view and openness, and the developments of its
// `developmentIds` that the catalog can read (none without an engine home). Never fails.
[[nodiscard]] Project compose(const std::filesystem::path& root, const store::Declared& declared,
                              const std::optional<machine::MachineState>& state,
                              const std::vector<std::string>& known, std::optional<std::string> duplicate_of);

}  // namespace mq::projects
