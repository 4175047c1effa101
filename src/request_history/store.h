// The request history: what was sent to each thread's agent as a request, one JSON line per
// request in <application home>/request-history/<threadId>/<sessionId>.jsonl, appended only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/arg_records.h"
#include "util/core_error.h"
#include "util/poisonable_mutex.h"

namespace mq::request_history {

struct Entry {
  std::string thread_id;
  std::string session_id;
  std::uint64_t seq = 0;
  // UTC, "YYYY-MM-DDTHH:MM:SSZ", as the caller passes it.
  std::string at;
  Via via = Via::manual;
  std::string text;
  std::uint8_t v = 1;
  friend bool operator==(const Entry&, const Entry&) = default;
};
// {threadId, sessionId, seq, at, via, text, v}.
void to_json(nlohmann::ordered_json& json, const Entry& entry);
// All seven keys required, others ignored, a key given twice refused.
[[nodiscard]] util::json::Status read_json(util::json::Node node, Entry& out);

struct Session {
  std::string session_id;
  std::vector<Entry> entries;
};
// {sessionId, entries}.
void to_json(nlohmann::ordered_json& json, const Session& session);

// The answer of request_history_load: {sessions}.
struct RequestHistoryLoad {
  std::vector<Session> sessions;
};
void to_json(nlohmann::ordered_json& json, const RequestHistoryLoad& loaded);

// Shared state. Appends are serialised by the append lock; the current history session of each
// thread (and the seq its next entry takes) sits under the session lock, taken inside the append
// lock or alone. Reading takes neither. Any thread.
class RequestHistoryStore {
 public:
  // Failures: threadNotFound (an id that is not a UUID), noHomeDir.
  [[nodiscard]] static std::expected<std::filesystem::path, CoreError> path(std::string_view thread_id,
                                                                            std::string_view session_id);
  // A new history session becomes the thread's current one; nothing is written until its first
  // entry. Failures: threadNotFound, poisoned.
  [[nodiscard]] std::expected<std::string, CoreError> begin(std::string_view thread_id);
  // Appends one entry to the thread's current history session (begun here when it has none).
  // Failures: threadNotFound, noHomeDir, ioError, poisoned.
  [[nodiscard]] std::expected<Entry, CoreError> append(std::string_view thread_id, std::string_view at, Via via,
                                                       std::string_view text);
  // The readable entries of one history session, in file order. Failures: those of path.
  [[nodiscard]] static std::expected<std::vector<Entry>, CoreError> read_one(std::string_view thread_id,
                                                                             std::string_view session_id);
  // Every history session of the thread, ordered by the time of its first entry (sessions without
  // entries first). Failures: threadNotFound, noHomeDir.
  [[nodiscard]] static std::expected<std::vector<Session>, CoreError> load(std::string_view thread_id);
  // The durable requests as a text to hand to another agent, newest first, within 24,000 bytes;
  // none when there is no non-blank request. Failures: those of load.
  [[nodiscard]] static std::expected<std::optional<std::string>, CoreError> handoff(std::string_view thread_id);

 private:
  struct Current {
    std::string session_id;
    // Known once this process has read or written the session's file.
    std::optional<std::uint64_t> next_seq;
  };
  util::PoisonableMutex m_append_lock;
  util::PoisonableMutex m_session_lock;
  // Guarded by m_session_lock.
  std::map<std::string, Current, std::less<>> m_current;
};

}  // namespace mq::request_history
