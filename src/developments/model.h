// The development record: a named unit of work of a project with its worktrees (roots) and role
// threads, and its JSON form (the same in the record file and on the command boundary).
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "threads/model.h"
#include "util/json.h"

namespace mq::developments::model {

// One worktree of a development. Unknown keys of a root are dropped when read.
struct DevelopmentRoot {
  std::string repo;
  std::string worktree;
  threads::model::Role role = threads::model::Role::governed;
  std::string branch;
  friend bool operator==(const DevelopmentRoot&, const DevelopmentRoot&) = default;
};

// One role thread of a development. Unknown keys of an entry are dropped when read.
struct DevelopmentThread {
  std::string id;
  std::string role;
  std::optional<std::string> instructions;
  friend bool operator==(const DevelopmentThread&, const DevelopmentThread&) = default;
};

struct Development {
  std::string id;
  std::string name;
  std::string description;
  std::optional<std::string> set_id;
  std::optional<std::string> artifact;
  std::optional<std::vector<std::string>> pieces;
  // Present and not empty: the development is launched.
  std::optional<std::vector<DevelopmentRoot>> roots;
  std::optional<std::vector<DevelopmentThread>> threads;
  std::string created_at;
  // Keys other versions wrote, written back after `createdAt` in key order; object values are
  // kept with their members in key order.
  std::map<std::string, nlohmann::json> extra;
  friend bool operator==(const Development&, const Development&) = default;
};

// Strict readers: the record's own keys at most once; `id` and `name` required; `description`
// and `createdAt` empty when absent; the optional keys none when absent or null; a root needs all
// four keys and a role of "governance" or "governed"; a thread entry needs `id` and `role`.
[[nodiscard]] util::json::Status read_json(util::json::Node node, DevelopmentRoot& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, DevelopmentThread& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, Development& out);

// The record in its key order, absent optional keys left out, kept keys last.
[[nodiscard]] nlohmann::ordered_json to_json(const DevelopmentRoot& root);
[[nodiscard]] nlohmann::ordered_json to_json(const DevelopmentThread& thread);
[[nodiscard]] nlohmann::ordered_json to_json(const Development& development);

}  // namespace mq::developments::model

namespace mq::developments {

// The development's roots as thread roots; empty when it lists none.
[[nodiscard]] std::vector<threads::model::Root> roots_of(const model::Development& development);

}  // namespace mq::developments
