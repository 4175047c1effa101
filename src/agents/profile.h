// The agent profile record: how to start, resume, brief, watch and run once one kind of coding
// agent; its strict readers, its compact and pretty writers, and equality.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/json.h"

namespace mq::agents::profile {

// How a new session picks up the agent's previous conversation.
struct ResumeStrategy {
  enum class Kind { none, cwd, id };
  Kind kind = Kind::none;
  std::vector<std::string> args;  // cwd and id; "{sessionId}" is filled for id
  friend bool operator==(const ResumeStrategy&, const ResumeStrategy&) = default;
};

// How the thread's briefing file reaches the agent.
struct BriefingVehicle {
  enum class Kind { none, arg, env };
  Kind kind = Kind::none;
  std::vector<std::string> args;  // arg: "{briefing}" marks the path
  std::string name;               // env: the variable set to the path
  friend bool operator==(const BriefingVehicle&, const BriefingVehicle&) = default;
};

struct WaitingSetupStep {
  enum class Kind { file, json_merge };
  Kind kind = Kind::file;
  std::string path;
  std::string content;  // file
  std::string marker;   // jsonMerge
  // jsonMerge: any JSON value, object members in ascending key order at every depth (a key
  // given twice keeps its later value), numbers in the kind they were read in.
  util::json::Value value;
  friend bool operator==(const WaitingSetupStep&, const WaitingSetupStep&) = default;
};

struct WaitingVerify {
  std::string command;
  std::vector<std::string> args;
  std::string contains;
  friend bool operator==(const WaitingVerify&, const WaitingVerify&) = default;
};

struct WaitingSetup {
  std::string file;
  std::optional<std::string> working_file;
  std::vector<WaitingSetupStep> steps;
  std::optional<WaitingVerify> verify;
  friend bool operator==(const WaitingSetup&, const WaitingSetup&) = default;
};

struct TranscriptSource {
  std::string format;
  std::string dir;
  friend bool operator==(const TranscriptSource&, const TranscriptSource&) = default;
};

struct OneShot {
  std::vector<std::string> args;  // "{answer}" then "{prompt}" are filled
  friend bool operator==(const OneShot&, const OneShot&) = default;
};

struct AgentProfile {
  std::string id;
  std::string name;
  std::string command;
  std::vector<std::string> args;
  // Absent and present-but-empty are different profiles.
  std::optional<std::map<std::string, std::string>> env;
  ResumeStrategy resume;
  std::optional<std::string> session_id_file;
  std::optional<BriefingVehicle> briefing;
  std::optional<std::string> waiting_file;
  std::optional<std::string> working_file;
  std::optional<WaitingSetup> waiting_setup;
  std::optional<TranscriptSource> transcript;
  std::optional<OneShot> one_shot;
  // Field by field: texts byte for byte, `env` in any order, a jsonMerge value by JSON equality
  // where 1 and 1.0 differ.
  friend bool operator==(const AgentProfile&, const AgentProfile&) = default;
};

// Strict readers: keys in any order, a known key given twice refused (from text), unknown keys
// dropped, null for an optional field absent, the array form of the fields in order accepted.
// Tagged records take `kind` anywhere among their keys; a "none" variant ignores the rest.
[[nodiscard]] util::json::Status read_json(util::json::Node node, ResumeStrategy& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, BriefingVehicle& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, WaitingSetupStep& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, WaitingVerify& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, WaitingSetup& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, TranscriptSource& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, OneShot& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, AgentProfile& out);

// The record in its key order, absent fields left out. Never fails.
[[nodiscard]] nlohmann::ordered_json to_json(const AgentProfile& profile);
// No white space at all: the form on the command channel.
[[nodiscard]] std::string to_compact_text(const AgentProfile& profile);
// Two spaces per level, no final line break: the bytes of a profile file.
[[nodiscard]] std::string to_pretty_text(const AgentProfile& profile);

}  // namespace mq::agents::profile
