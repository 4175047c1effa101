// The small result records that answer commands, with their JSON form (keys in order).
// RequestHistoryLoad and WaitingSetupRepaired wrap records of the sessions and profiles code and are
// declared beside them.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mq::lib {

struct AgentMark {
  std::string thread_id;
  bool waiting = false;
  bool working = false;
};
struct AgentMarks {
  std::vector<AgentMark> marks;
};
// pick_file_path; PickedFolder answers pick_folder the same way.
struct PickedPath {
  std::optional<std::string> path;
};
struct PickedFolder {
  std::optional<std::string> path;
};
struct FileContent {
  std::string content;
};
struct CommitCreated {
  std::string sha;
};
struct SessionAgents {
  std::vector<std::string> absent;
};
// `id` is empty (never null) when no language is chosen.
struct ChosenLanguage {
  std::string id;
};
struct ProfileDeleted {
  std::vector<std::string> affected_thread_ids;
};
struct SessionStarted {
  std::optional<std::string> session_id;
};
struct ProfilesRestored {
  std::vector<std::string> restored;
};
struct LanguagesRestored {
  std::vector<std::string> restored;
};
struct PromptFormalized {
  std::string text;
};
struct GovernanceRefresh {
  bool changed = false;
};
struct PromptFormalizeStopped {
  bool stopped = false;
};
struct CopyName {
  std::string name;
};
struct DiffText {
  std::string diff;
};

// One root of a thread or development and whether it has uncommitted changes.
struct RootDirty {
  std::string root;
  bool dirty = false;
};

// The merge state of one root's branch against its repository's integration base.
struct RootMerge {
  std::string repo;
  bool merged = false;
  std::uint64_t ahead = 0;
  // The three optional keys are written as null when absent (thread checks never give a branch):
  // the window and other tools read every key of the record.
  std::optional<std::string> branch;
  std::optional<std::string> into;
  std::optional<std::string> unknown;
  bool gone = false;
};

void to_json(nlohmann::ordered_json& json, const AgentMark& record);
void to_json(nlohmann::ordered_json& json, const AgentMarks& record);
void to_json(nlohmann::ordered_json& json, const PickedPath& record);
void to_json(nlohmann::ordered_json& json, const PickedFolder& record);
void to_json(nlohmann::ordered_json& json, const FileContent& record);
void to_json(nlohmann::ordered_json& json, const CommitCreated& record);
void to_json(nlohmann::ordered_json& json, const SessionAgents& record);
void to_json(nlohmann::ordered_json& json, const ChosenLanguage& record);
void to_json(nlohmann::ordered_json& json, const ProfileDeleted& record);
void to_json(nlohmann::ordered_json& json, const SessionStarted& record);
void to_json(nlohmann::ordered_json& json, const ProfilesRestored& record);
void to_json(nlohmann::ordered_json& json, const LanguagesRestored& record);
void to_json(nlohmann::ordered_json& json, const PromptFormalized& record);
void to_json(nlohmann::ordered_json& json, const GovernanceRefresh& record);
void to_json(nlohmann::ordered_json& json, const PromptFormalizeStopped& record);
void to_json(nlohmann::ordered_json& json, const CopyName& record);
void to_json(nlohmann::ordered_json& json, const DiffText& record);
void to_json(nlohmann::ordered_json& json, const RootDirty& record);
void to_json(nlohmann::ordered_json& json, const RootMerge& record);

}  // namespace mq::lib
