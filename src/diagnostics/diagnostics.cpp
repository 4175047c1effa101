// The diagnostics entry points: switches, warnings, session and run records, window records.
#include "diagnostics/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "diagnostics/writer.h"

namespace mq::diagnostics {
namespace {

// Data keys sent by the window, each stored once for the life of the process so that records
// can refer to them by view. Thread-safe; the lock is held for one lookup or insertion.
class InternedKeys {
 public:
  std::string_view get(const std::string& key) {
    std::lock_guard lock(m_mutex);
    return *m_keys.insert(key).first;
  }

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex. Node-based, so stored texts never move.
  std::unordered_set<std::string> m_keys;
};

std::string_view interned(const std::string& key) {
  // Never destroyed: keys are referenced by records still queued at exit.
  static auto* const keys = new InternedKeys();
  return keys->get(key);
}

bool is_interface_kind(std::string_view kind) {
  return kind == "paint" || kind == "renderer" || kind == "uncaught" || kind == "census";
}

}  // namespace

void warned(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  send(true, "error", std::nullopt, Fields{{"text", std::string(message)}});
}

void session(std::string_view thread_id, std::string_view event, Fields fields) {
  fields.insert(fields.begin(), {"event", std::string(event)});
  send(false, "session", thread_id, fields);
}

void note_output(std::string_view thread_id, std::uint64_t bytes,
                 std::chrono::nanoseconds elapsed) {
  if (!enabled()) return;
  windows().note(thread_id, bytes, elapsed);
}

void run_env(std::string_view run_id, const std::vector<std::string>& removed) {
  send(false, "run", run_id, Fields{{"event", "env"}, {"removed", removed}});
}

bool start() {
  Queue* queue = sender();
  if (queue == nullptr) return false;
  queue->try_push(StartMarker{});
  return true;
}

util::json::Status read_json(util::json::Node node, Record& out) {
  return util::json::ObjectReader(node, "struct Record")
      .required("kind", out.kind)
      .optional("threadId", out.thread_id)
      .optional_with("data",
                     [&out](util::json::Node data) -> util::json::Status {
                       if (data.value().is_null()) return {};
                       if (data.value().if_object() == nullptr) {
                         return std::unexpected(util::json::invalid_type(data, "a map"));
                       }
                       out.data = util::json::to_sorted_json(data.value());
                       return {};
                     })
      .read();
}

void from_interface(const std::vector<Record>& records, std::uint64_t live_sessions) {
  if (!enabled()) return;
  for (const Record& record : records) {
    if (!is_interface_kind(record.kind)) continue;
    Fields fields;
    // nlohmann::json keeps object members in a std::map: ascending byte order of the keys.
    for (const auto& [key, value] : record.data.items()) {
      if (!(value.is_boolean() || value.is_number() || value.is_string())) continue;
      fields.emplace_back(interned(key), value);
    }
    if (record.kind == "census") fields.emplace_back("liveSessions", live_sessions);
    std::optional<std::string_view> thread;
    if (record.thread_id) thread = *record.thread_id;
    send(record.kind == "uncaught", record.kind, thread, fields);
  }
}

}  // namespace mq::diagnostics
