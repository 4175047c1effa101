// JSON form of the event payloads.
#include "lib/payloads.h"

#include <chrono>

namespace mq::lib {
namespace {

using Json = nlohmann::ordered_json;

// An optional written as null when absent (its key stays).
template <class T>
Json or_null(const std::optional<T>& value) {
  // Both arms are made Json explicitly because the conditional needs one common type. A code of -2
  // gives -2, and an absent one gives null.
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::int64_t now_micros() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  // A clock set before 1970 gives a negative count, which is clamped so that callers get zero or
  // more.
  return micros < 0 ? 0 : micros;
}

// The JSON library finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the payload types.
void to_json(Json& json, const OutputPayload& p) {
  // A list whose elements are all pairs starting with a string becomes an object. The ordered type
  // keeps the keys as listed here, so reordering the pairs changes the text sent.
  json = {{"threadId", p.thread_id}, {"data", p.data}, {"sentAt", p.sent_at}};
}
void to_json(Json& json, const ExitPayload& p) {
  json = {{"threadId", p.thread_id}, {"code", or_null(p.code)}};
}
void to_json(Json& json, const AgentPresencePayload& p) {
  json = {{"threadId", p.thread_id}, {"present", p.present}};
}
void to_json(Json& json, const AgentWaitingPayload& p) {
  json = {{"threadId", p.thread_id}, {"waiting", p.waiting}};
}
void to_json(Json& json, const AgentWorkingPayload& p) {
  json = {{"threadId", p.thread_id}, {"working", p.working}};
}
void to_json(Json& json, const ConsoleOutputPayload& p) {
  json = {{"consoleId", p.console_id}, {"data", p.data}};
}
void to_json(Json& json, const SessionPromptSubmittedPayload& p) {
  // "via" is a constant with no field behind it in the payload.
  json = {{"threadId", p.thread_id}, {"text", p.text}, {"via", "user"}, {"at", p.at}};
}
void to_json(Json& json, const SessionDeliveredPayload& p) {
  json = {{"threadId", p.thread_id}, {"text", p.text}, {"at", p.at}};
}
void to_json(Json& json, const ThreadTasksChangedPayload& p) {
  // Even a single pair needs both brace levels: the inner one is the key and value, the outer one
  // the object, giving {"threadId":"t"}.
  json = {{"threadId", p.thread_id}};
}
void to_json(Json& json, const DeliveryChangedPayload& p) {
  json = {{"threadId", p.thread_id}};
}
void to_json(Json& json, const ThreadStatePayload& p) {
  json = {{"threadId", p.thread_id}, {"state", p.state}};
}
void to_json(Json& json, const ProjectsChangedPayload& p) {
  json = Json::object();
  // The vector becomes an array, so an empty list is written as [] and the key stays.
  json["projectIds"] = p.project_ids;
}
void to_json(Json& json, const CatalogChangedPayload& p) {
  json = Json::object();
  json["threadIds"] = p.thread_ids;
}
void to_json(Json& json, const ProfileMissingPayload& p) {
  json = {{"threadId", p.thread_id}, {"profileId", p.profile_id}};
}
void to_json(Json& json, const GitStatusChangedPayload& p) { json = {{"root", p.root}}; }
void to_json(Json& json, const GovernanceChangedPayload& p) { json = {{"root", p.root}}; }
void to_json(Json& json, const BranchDriftPayload& p) {
  json = {{"root", p.root}, {"expected", p.expected}, {"actual", p.actual}};
}
void to_json(Json& json, const ThreadDeleteFinishedPayload& p) {
  // This assignment replaces the whole value, so it has to come before the keyed additions below;
  // run after them, it would erase "leftBehind".
  json = {{"id", p.id}, {"ok", p.ok}};
  json["leftBehind"] = p.left_behind;
}
void to_json(Json& json, const DevelopmentDeleteFinishedPayload& p) {
  json = {{"id", p.id}, {"ok", p.ok}};
  json["leftBehind"] = p.left_behind;
  json["threadIds"] = p.thread_ids;
}
void to_json(Json& json, const WorktreesOrphansProgressPayload& p) {
  json = {{"projectId", p.project_id}, {"phase", p.phase}, {"done", p.done},
          {"total", p.total},          {"path", p.path}};
}
void to_json(Json& json, const WorktreesOrphansFinishedPayload& p) {
  json = {{"projectId", p.project_id}, {"ok", p.ok}};
  json["removed"] = p.removed;
  json["leftBehind"] = p.left_behind;
  // Added last, so it is also the last key in the text, and present as null when there was no
  // refusal.
  json["refusal"] = or_null(p.refusal);
}

}  // namespace mq::lib
