// The payloads of the events that the root module declares, with their JSON form (keys in order).
// The run, publication and machine-load payloads live in their own modules.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mq::lib {

// session_output, terminal_output.
struct OutputPayload {
  std::string thread_id;
  std::string data;
  // Microseconds since the Unix epoch when the event was built (see now_micros).
  std::int64_t sent_at = 0;
};
// Microseconds since the Unix epoch now; 0 when the clock reads earlier than the epoch.
[[nodiscard]] std::int64_t now_micros();

// session_exit, session_launch_failed.
struct ExitPayload {
  std::string thread_id;
  std::optional<std::int32_t> code;
};

struct AgentPresencePayload {
  std::string thread_id;
  bool present = false;
};
struct AgentWaitingPayload {
  std::string thread_id;
  bool waiting = false;
};
struct AgentWorkingPayload {
  std::string thread_id;
  bool working = false;
};
struct ConsoleOutputPayload {
  std::string console_id;
  std::string data;
};

struct SessionPromptSubmittedPayload {
  std::string thread_id;
  std::string text;
  // Always "user".
  std::string at;  // YYYY-MM-DDTHH:MM:SSZ
};
struct SessionDeliveredPayload {
  std::string thread_id;
  std::string text;
  std::string at;  // YYYY-MM-DDTHH:MM:SSZ
};

struct ThreadTasksChangedPayload {
  std::string thread_id;
};
struct DeliveryChangedPayload {
  std::string thread_id;
};

struct ThreadStatePayload {
  std::string thread_id;
  // The thread's work state as written: "not_started", "progress", "stopped" or "done".
  std::string state;
};

struct ProjectsChangedPayload {
  std::vector<std::string> project_ids;
};
struct CatalogChangedPayload {
  std::vector<std::string> thread_ids;
};
struct ProfileMissingPayload {
  std::string thread_id;
  std::string profile_id;
};
struct GitStatusChangedPayload {
  std::string root;
};
struct GovernanceChangedPayload {
  std::string root;
};
struct BranchDriftPayload {
  std::string root;
  std::string expected;
  std::string actual;
};

struct ThreadDeleteFinishedPayload {
  std::string id;
  bool ok = false;
  std::vector<std::string> left_behind;
};
struct DevelopmentDeleteFinishedPayload {
  std::string id;
  bool ok = false;
  std::vector<std::string> left_behind;
  std::vector<std::string> thread_ids;
};

struct WorktreesOrphansProgressPayload {
  std::string project_id;
  // "classifying", "measuring" or "removing".
  std::string phase;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::string path;
};
struct WorktreesOrphansFinishedPayload {
  std::string project_id;
  bool ok = false;
  std::vector<std::string> removed;
  std::vector<std::string> left_behind;
  // Why nothing was removed; written as null when the removal was not refused.
  std::optional<std::string> refusal;
};

void to_json(nlohmann::ordered_json& json, const OutputPayload& payload);
void to_json(nlohmann::ordered_json& json, const ExitPayload& payload);
void to_json(nlohmann::ordered_json& json, const AgentPresencePayload& payload);
void to_json(nlohmann::ordered_json& json, const AgentWaitingPayload& payload);
void to_json(nlohmann::ordered_json& json, const AgentWorkingPayload& payload);
void to_json(nlohmann::ordered_json& json, const ConsoleOutputPayload& payload);
void to_json(nlohmann::ordered_json& json, const SessionPromptSubmittedPayload& payload);
void to_json(nlohmann::ordered_json& json, const SessionDeliveredPayload& payload);
void to_json(nlohmann::ordered_json& json, const ThreadTasksChangedPayload& payload);
void to_json(nlohmann::ordered_json& json, const DeliveryChangedPayload& payload);
void to_json(nlohmann::ordered_json& json, const ThreadStatePayload& payload);
void to_json(nlohmann::ordered_json& json, const ProjectsChangedPayload& payload);
void to_json(nlohmann::ordered_json& json, const CatalogChangedPayload& payload);
void to_json(nlohmann::ordered_json& json, const ProfileMissingPayload& payload);
void to_json(nlohmann::ordered_json& json, const GitStatusChangedPayload& payload);
void to_json(nlohmann::ordered_json& json, const GovernanceChangedPayload& payload);
void to_json(nlohmann::ordered_json& json, const BranchDriftPayload& payload);
void to_json(nlohmann::ordered_json& json, const ThreadDeleteFinishedPayload& payload);
void to_json(nlohmann::ordered_json& json, const DevelopmentDeleteFinishedPayload& payload);
void to_json(nlohmann::ordered_json& json, const WorktreesOrphansProgressPayload& payload);
void to_json(nlohmann::ordered_json& json, const WorktreesOrphansFinishedPayload& payload);

}  // namespace mq::lib
