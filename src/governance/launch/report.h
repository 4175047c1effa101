// The launch-plan report of the governance engine and its records, as the application reads them,
// and the JSON form in which role sets, roles, problems and lanes travel to the window.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json_read.h"

namespace mq::governance::launch {

struct RoleSpec {
  std::string role;
  std::string display;
  std::vector<std::string> writes;
  std::vector<std::string> reads;
  bool declares_spec_level = false;
  std::optional<std::uint32_t> max_review_rounds_default;
  friend bool operator==(const RoleSpec&, const RoleSpec&) = default;
};

struct RoleSet {
  std::string id;
  std::string name;
  std::string summary;
  std::vector<RoleSpec> roles;
  friend bool operator==(const RoleSet&, const RoleSet&) = default;
};

struct PlannedRoot {
  std::string repository;
  std::string role;  // "governance" marks the governance repository
  std::string path;
  bool exists = false;
  bool is_git = false;
  std::string branch;  // empty when no lane of work matched
  std::string lane;
  bool lane_matched = false;
  friend bool operator==(const PlannedRoot&, const PlannedRoot&) = default;
};

struct PlannedAccess {
  std::string repository;
  std::string access;
  friend bool operator==(const PlannedAccess&, const PlannedAccess&) = default;
};

struct PlannedThread {
  std::string role;
  std::string display;
  std::vector<PlannedAccess> roots;
  friend bool operator==(const PlannedThread&, const PlannedThread&) = default;
};

struct Plan {
  std::string set_id;
  std::string artifact;
  std::string task_id;
  std::string title;
  std::vector<PlannedRoot> roots;
  std::vector<PlannedThread> threads;
  friend bool operator==(const Plan&, const Plan&) = default;
};

struct EngineProblem {
  std::string file;
  std::string what;
  std::string message;
  friend bool operator==(const EngineProblem&, const EngineProblem&) = default;
};

struct LaunchPlan {
  std::string projection;
  std::string engine;
  std::string root;
  std::vector<RoleSet> sets;
  std::optional<Plan> plan;
  std::vector<EngineProblem> problems;
};

// The lane the engine matched for one planned root.
struct RepoLane {
  std::string repository;
  std::string lane;
  bool matched = false;
  friend bool operator==(const RepoLane&, const RepoLane&) = default;
};

// Strict readers: listed keys at most once, required keys present, no null for a text, list or
// flag (only `plan` and `maxReviewRoundsDefault` take null); other keys ignored.
[[nodiscard]] util::json::Status read_json(util::json::Node node, RoleSpec& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, RoleSet& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, PlannedRoot& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, PlannedAccess& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, PlannedThread& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, Plan& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, EngineProblem& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, LaunchPlan& out);

// Every key written, in table order.
[[nodiscard]] nlohmann::ordered_json to_json(const RoleSpec& role);
[[nodiscard]] nlohmann::ordered_json to_json(const RoleSet& set);
[[nodiscard]] nlohmann::ordered_json to_json(const EngineProblem& problem);
[[nodiscard]] nlohmann::ordered_json to_json(const RepoLane& lane);

template <class T>
[[nodiscard]] nlohmann::ordered_json array_json(const std::vector<T>& items) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

}  // namespace mq::governance::launch
