// JSON form of the small result records.
#include "lib/results.h"

namespace mq::lib {
namespace {

using Json = nlohmann::ordered_json;

// Turns each result record into a JSON object whose keys come out in the order written here, since
// ordered_json keeps insertion order. The library finds these overloads by argument type, which is
// also how a mark nested in a list is converted. Two helpers cover the shapes that repeat: an
// optional string, where a missing value becomes null but an empty string stays a string, and a
// lone list under one key.
Json or_null(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// An empty vector still writes its key, as in {"absent": []}, so a reader finds a list even when
// there is nothing in it.
Json list_of(const char* key, const std::vector<std::string>& values) {
  Json json = Json::object();
  json[key] = values;
  return json;
}

}  // namespace

void to_json(Json& json, const AgentMark& r) {
  json = {{"threadId", r.thread_id}, {"waiting", r.waiting}, {"working", r.working}};
}
void to_json(Json& json, const AgentMarks& r) {
  json = Json::object();
  // Set before the loop so that no marks gives {"marks": []} and not an object without the key.
  json["marks"] = Json::array();
  for (const auto& mark : r.marks) json["marks"].push_back(Json(mark));
}
// The inner braces are one key and value, the outer ones the object; a single pair of braces would
// build a two-element array.
void to_json(Json& json, const PickedPath& r) { json = {{"path", or_null(r.path)}}; }
void to_json(Json& json, const PickedFolder& r) { json = {{"path", or_null(r.path)}}; }
void to_json(Json& json, const FileContent& r) { json = {{"content", r.content}}; }
void to_json(Json& json, const CommitCreated& r) { json = {{"sha", r.sha}}; }
void to_json(Json& json, const SessionAgents& r) { json = list_of("absent", r.absent); }
void to_json(Json& json, const ChosenLanguage& r) { json = {{"id", r.id}}; }
void to_json(Json& json, const ProfileDeleted& r) {
  json = list_of("affectedThreadIds", r.affected_thread_ids);
}
void to_json(Json& json, const SessionStarted& r) { json = {{"sessionId", or_null(r.session_id)}}; }
void to_json(Json& json, const ProfilesRestored& r) { json = list_of("restored", r.restored); }
void to_json(Json& json, const LanguagesRestored& r) { json = list_of("restored", r.restored); }
void to_json(Json& json, const PromptFormalized& r) { json = {{"text", r.text}}; }
void to_json(Json& json, const GovernanceRefresh& r) { json = {{"changed", r.changed}}; }
void to_json(Json& json, const PromptFormalizeStopped& r) { json = {{"stopped", r.stopped}}; }
void to_json(Json& json, const CopyName& r) { json = {{"name", r.name}}; }
void to_json(Json& json, const DiffText& r) { json = {{"diff", r.diff}}; }
void to_json(Json& json, const RootDirty& r) { json = {{"root", r.root}, {"dirty", r.dirty}}; }

void to_json(Json& json, const RootMerge& r) {
  json = {{"repo", r.repo},          {"merged", r.merged},   {"ahead", r.ahead},
          {"branch", or_null(r.branch)}, {"into", or_null(r.into)}, {"unknown", or_null(r.unknown)},
          {"gone", r.gone}};
}

}  // namespace mq::lib
