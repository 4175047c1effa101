// The governance model of a governance root as the engine reports it (`quillaret model --json`),
// read strictly and written back compactly for the window. Plain values: copies share nothing.
#pragma once

#include "util/json_read.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance::model {

struct Project {
  std::string name;
  std::string title;
  std::string version;
  std::string status;
  std::string language;
  std::string owner;
  friend bool operator==(const Project&, const Project&) = default;
};

struct GovernedRepo {
  std::string id;
  std::string name;
  std::string role;
  std::string local_path;
  std::string path;
  bool exists = false;
  bool is_git = false;
  std::vector<std::string> domains;
  std::vector<std::string> owner_agents;
  std::string default_branch;
  std::string remote;
  friend bool operator==(const GovernedRepo&, const GovernedRepo&) = default;
};

struct ModelProblem {
  std::string file;
  std::string what;
  std::string message;
  friend bool operator==(const ModelProblem&, const ModelProblem&) = default;
};

struct GovernanceDomain {
  std::string id;
  std::string name;
  std::string repository;
  std::string spec_path;
  std::string spec_prefix;
  std::string owner_agent;
  friend bool operator==(const GovernanceDomain&, const GovernanceDomain&) = default;
};

struct GovernanceTask {
  std::string id;
  std::string domain;
  std::string repository;
  std::string agent;
  std::string branch;
  std::string spec;
  std::string summary;
  std::string status;
  std::vector<std::string> depends_on;
  std::vector<std::string> owns_resources;
  std::string pr;
  friend bool operator==(const GovernanceTask&, const GovernanceTask&) = default;
};

struct GovernanceFeature {
  std::string id;
  std::string title;
  std::string slug;
  // The engine's word; only "done", byte for byte, means finished.
  std::string status;
  std::string work_kind;
  std::string milestone;
  std::string owner_agent;
  std::string dir;
  std::vector<GovernanceTask> tasks;
  friend bool operator==(const GovernanceFeature&, const GovernanceFeature&) = default;
};

struct GovernanceModel {
  // Only 1 is usable; the model query refuses other values, the reader does not.
  std::uint32_t projection = 0;
  std::string engine;
  std::string root;
  Project project;
  std::vector<GovernedRepo> repositories;
  std::vector<GovernanceDomain> domains;
  std::vector<GovernanceFeature> features;
  std::vector<ModelProblem> problems;
  friend bool operator==(const GovernanceModel&, const GovernanceModel&) = default;
};

// Reads the engine's whole standard output: one object, then only white space. Known keys may
// not repeat and take no null; unknown keys are skipped whatever they hold. The error's text()
// ends with " at line L column C".
[[nodiscard]] util::json::Result<GovernanceModel> read_model(std::string_view bytes);

// The window's form: every key of every record, in table order; null for no model.
[[nodiscard]] nlohmann::ordered_json to_json(const std::optional<GovernanceModel>& model);
[[nodiscard]] nlohmann::ordered_json to_json(const GovernanceModel& model);
// The same, as compact text.
[[nodiscard]] std::string write_model(const std::optional<GovernanceModel>& model);

// Adds the key "problems" to `object` (after the keys it holds) with the problems as an array of
// {file, what, message}; the project import writes its own outcome's last key with it.
void write_problems(nlohmann::ordered_json& object, const std::vector<ModelProblem>& problems);

// Readers of the records, found by the strict reader through argument-dependent lookup.
[[nodiscard]] util::json::Status read_json(util::json::Node node, Project& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, GovernedRepo& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, ModelProblem& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, GovernanceDomain& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, GovernanceTask& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, GovernanceFeature& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, GovernanceModel& out);

}  // namespace mq::governance::model

namespace mq::governance::model {

// Whether every piece (a feature id) is done: for each piece the first feature with that id;
// none when there are no pieces, the model has no features, or a piece names no feature. Only
// the status "done", byte for byte, counts.
[[nodiscard]] std::optional<bool> all_pieces_done(const GovernanceModel& model,
                                                  const std::vector<std::string>& pieces);

}  // namespace mq::governance::model
