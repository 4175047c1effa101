// The thread record: a named line of work with its agent profile, the repositories it mounts as
// worktrees and the book-keeping of its session and work state; its file and window JSON forms.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace mq::threads::model {

// What a mounted repository is to the thread. Travels as "governance" or "governed".
enum class Role { governance, governed };

// The work state of a thread. Travels as "not_started", "progress", "stopped" or "done".
enum class ThreadState { not_started, progress, stopped, done };

[[nodiscard]] std::string_view to_string(Role role);
[[nodiscard]] std::string_view to_string(ThreadState state);

// One mounted repository. Unknown keys of a root are dropped when read.
struct Root {
  std::string repo;      // the repository that was mounted
  std::string worktree;  // the thread's git worktree of it, exactly as stored
  Role role = Role::governed;
  friend bool operator==(const Root&, const Root&) = default;
};

// A repository chosen for a new thread.
struct RepoSelection {
  std::string repo;
  Role role = Role::governed;
  friend bool operator==(const RepoSelection&, const RepoSelection&) = default;
};

struct Thread {
  std::string id;
  std::string name;
  std::string description;
  std::vector<Root> roots;
  std::string agent_profile_id;
  std::optional<std::string> session_id;
  std::optional<std::string> development_id;
  std::optional<std::string> role;  // the role the thread was created for, as text
  std::optional<std::string> branch;
  std::optional<std::string> spec_level;
  std::optional<ThreadState> state;
  std::optional<std::string> started_at;
  std::string created_at;
  // Keys this version does not know, kept as read and written back after `createdAt` in key
  // order. A `state` value that is no work state is kept here, and then `state` above is none.
  std::map<std::string, nlohmann::ordered_json> extra;

  // Field by field, kept keys included.
  friend bool operator==(const Thread&, const Thread&) = default;

  // Carries the work state of `old` (the same record as it was before) into this fresh copy:
  // its `state`, a kept `state` value, and its `startedAt` when this copy has none.
  void keep_work_state_of(const Thread& old);
};

// The branch of the thread's worktrees: the recorded one, else the thread's id.
[[nodiscard]] std::string branch_of(const Thread& thread);

// Strict readers. A thread must be one object; its known keys may appear once; `id`, `name`,
// `roots`, `agentProfileId` and `createdAt` are required; a missing `description` is empty; the
// optional texts are none when absent or null. Unknown keys go to `extra` (the last of a repeated
// one stays). Enumerations read from their text or from the object {"<text>": null}.
[[nodiscard]] util::json::Status read_json(util::json::Node node, Role& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, ThreadState& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, Root& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, RepoSelection& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, Thread& out);

// The record in its key order, optional fields left out when none, kept keys last. Written
// pretty it is the record file; compact, the form the window receives.
[[nodiscard]] nlohmann::ordered_json to_json(const Root& root);
[[nodiscard]] nlohmann::ordered_json to_json(const Thread& thread);

// The current UTC time to the second, "2026-12-15T09:05:03Z". Any thread; never fails.
[[nodiscard]] std::string now_iso8601();

}  // namespace mq::threads::model
