// The delivery state and its file.
#include "delivery/state.h"

#include <unistd.h>

#include <algorithm>

#include "diagnostics/diagnostics.h"
#include "paths/paths.h"
#include "util/fs.h"
#include "util/fs_error.h"
#include "util/json_convert.h"
#include "util/json_read.h"
#include "util/json_write.h"
#include "util/result.h"

namespace mq::tasks::delivery {

namespace json = util::json;

// Keeps which threads listen for tasks and how far each has been delivered, in memory and in a
// JSON file. The readers turn the file into Stored and set unknown keys aside, and serialize puts
// them back, so a save does not lose them. Delivery guards Stored and the delivery counts with one
// mutex; the counts are not written to the file. Switch changes are saved before they are adopted,
// whereas deliveries are adopted first and then saved. The typing locks have a mutex of their own.
json::Status read_json(json::Node node, StoredThread& out) {
  return json::ObjectReader(node, "struct StoredThread")
      .optional("listening", out.listening)
      .optional("watermark", out.watermark)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        out.extra.insert_or_assign(std::string(key), json::to_ordered_json(value.value()));
        return {};
      })
      .read();
}

json::Status read_json(json::Node node, Stored& out) {
  return json::ObjectReader(node, "struct Stored")
      .optional("enabled", out.enabled)
      .optional("threads", out.threads)
      .on_unknown([&out](std::string_view key, json::Node value) -> json::Status {
        // Top-level keys this code does not know wait here until serialize writes them after the
        // known ones.
        out.extra.insert_or_assign(std::string(key), json::to_ordered_json(value.value()));
        return {};
      })
      .read();
}

namespace {

// Known fields go first; the extras cannot overwrite them, because the reader takes those names
// out before on_unknown sees a key.
nlohmann::ordered_json thread_json(const StoredThread& thread) {
  nlohmann::ordered_json out = {{"listening", thread.listening}, {"watermark", thread.watermark}};
  for (const auto& [key, value] : thread.extra) out[key] = value;
  return out;
}

}  // namespace

// Not the file format: threads are an array here, with the count and halt but without the
// watermark and extra keys, which only serialize writes.
void to_json(nlohmann::ordered_json& json, const DeliveryState& state) {
  json = nlohmann::ordered_json::object();
  json["enabled"] = state.enabled;
  json["threads"] = nlohmann::ordered_json::array();
  for (const auto& thread : state.threads) {
    // The list of four name and value pairs becomes a single object, appended as one element.
    json["threads"].push_back({{"threadId", thread.thread_id},
                               {"listening", thread.listening},
                               {"consecutive", thread.consecutive},
                               {"halted", thread.halted}});
  }
}

json::Result<Stored> parse(std::string_view text) { return json::read_text<Stored>(text); }

std::string serialize(const Stored& stored) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["enabled"] = stored.enabled;
  out["threads"] = nlohmann::ordered_json::object();
  for (const auto& [id, thread] : stored.threads) out["threads"][id] = thread_json(thread);
  for (const auto& [key, value] : stored.extra) out[key] = value;
  return json::write(out, json::Layout::pretty);
}

std::expected<std::filesystem::path, CoreError> state_path() {
  MQ_ASSIGN_OR_RETURN(const auto home, paths::morvaquentis_home());
  return home / "delivery.json";
}

std::expected<void, CoreError> save(const Stored& stored) {
  MQ_ASSIGN_OR_RETURN(const auto path, state_path());
  // The folder is made first, so the very first save works in a home that does not exist yet.
  if (auto made = util::fs::create_folders(path.parent_path()); !made) return std::unexpected(to_core_error(made.error()));
  const util::fs::ReplaceOptions options{.temp_stem = "delivery", .temp_suffix = ".tmp"};
  if (auto written = util::fs::replace_file(path, serialize(stored), options); !written) {
    return std::unexpected(to_core_error(written.error()));
  }
  return {};
}

std::shared_ptr<Delivery> Delivery::load() {
  const auto path = state_path();
  // An unknown home or an unreadable file, as on a first start, gives the empty state without a
  // warning; only content that does not parse is warned.
  if (!path) return std::make_shared<Delivery>();
  const auto text = util::fs::read_file(*path);
  if (!text) return std::make_shared<Delivery>();
  auto stored = parse(*text);
  if (!stored) {
    diagnostics::warned("[delivery] " + path->string() + " no se puede leer; se arranca sin ninguna escucha: " +
                        stored.error().text());
    return std::make_shared<Delivery>();
  }
  return std::make_shared<Delivery>(std::move(*stored));
}

// The caller must already hold m_lock; this method does not take it.
DeliveryState Delivery::state_locked() const {
  DeliveryState state{.enabled = m_stored.enabled, .threads = {}};
  for (const auto& [id, thread] : m_stored.threads) {
    const auto count = m_consecutive.find(id);
    // A thread without an entry has had no delivery since its last reset, so it counts as zero.
    // The halt is derived from the count and not stored.
    const std::uint32_t consecutive = count == m_consecutive.end() ? 0 : count->second;
    state.threads.push_back(
        {.thread_id = id, .listening = thread.listening, .consecutive = consecutive, .halted = consecutive >= halt_limit});
  }
  return state;
}

DeliveryState Delivery::state() const {
  std::lock_guard guard(m_lock);
  return state_locked();
}

std::expected<DeliveryState, CoreError> Delivery::set_enabled(bool enabled) {
  {
    std::lock_guard guard(m_lock);
    // The change is made on a copy and adopted only once saved; a failed save returns early and
    // leaves m_stored as it was.
    Stored next = m_stored;
    next.enabled = enabled;
    MQ_TRY(save(next));
    m_stored = std::move(next);
  }
  // Outside the block, because state() takes m_lock itself and the guard must have released it.
  return state();
}

std::expected<DeliveryState, CoreError> Delivery::set_listening(std::string_view thread_id, bool listening,
                                                                const std::vector<ThreadTask>& tasks) {
  {
    std::lock_guard guard(m_lock);
    Stored next = m_stored;
    // A known thread keeps its watermark and the task list is ignored, so tasks added while it was
    // not listening are pending when it listens again.
    if (auto found = next.threads.find(thread_id); found != next.threads.end()) {
      found->second.listening = listening;
    } else {
      // A new thread starts above all existing tasks: ids 2, 5 and 3 give 5, and an empty list
      // gives 0.
      std::uint64_t greatest = 0;
      for (const auto& task : tasks) greatest = std::max(greatest, task.id);
      next.threads.emplace(std::string(thread_id), StoredThread{.listening = listening, .watermark = greatest, .extra = {}});
    }
    MQ_TRY(save(next));
    m_stored = std::move(next);
    // Either switch direction also lifts a halt, but only after a successful save.
    if (auto count = m_consecutive.find(thread_id); count != m_consecutive.end()) m_consecutive.erase(count);
  }
  return state();
}

bool Delivery::listens(std::string_view thread_id) const {
  std::lock_guard guard(m_lock);
  if (!m_stored.enabled) return false;
  const auto found = m_stored.threads.find(thread_id);
  return found != m_stored.threads.end() && found->second.listening;
}

std::optional<ThreadTask> Delivery::next_for(std::string_view thread_id, const std::vector<ThreadTask>& tasks) const {
  std::lock_guard guard(m_lock);
  if (!m_stored.enabled) return std::nullopt;
  const auto found = m_stored.threads.find(thread_id);
  if (found == m_stored.threads.end() || !found->second.listening) return std::nullopt;
  // A halted thread gets nothing until gesture or set_listening removes its count.
  if (const auto count = m_consecutive.find(thread_id); count != m_consecutive.end() && count->second >= halt_limit) {
    return std::nullopt;
  }
  const ThreadTask* next = nullptr;
  for (const auto& task : tasks) {
    // Finds the smallest id above the watermark without sorting; the strict comparison keeps the
    // first of equal ids. With watermark 4 and ids 9, 6, 6 it is the first 6.
    if (task.id > found->second.watermark && (next == nullptr || task.id < next->id)) next = &task;
  }
  if (next == nullptr) return std::nullopt;
  // Returned as a copy, so the result does not depend on the caller's list staying alive.
  return *next;
}

std::expected<void, CoreError> Delivery::delivered(std::string_view thread_id, std::uint64_t id) {
  std::lock_guard guard(m_lock);
  auto count = m_consecutive.find(thread_id);
  // Counted even for a thread that has no stored entry.
  if (count == m_consecutive.end()) count = m_consecutive.emplace(std::string(thread_id), 0).first;
  ++count->second;
  if (auto found = m_stored.threads.find(thread_id); found != m_stored.threads.end()) {
    // Never lowered: a late report of id 2 leaves a watermark of 4 alone.
    found->second.watermark = std::max(found->second.watermark, id);
  }
  // Memory has already moved on, so a failed save is reported but this process does not pick the
  // task again.
  return save(m_stored);
}

std::expected<void, CoreError> Delivery::wrote(std::string_view thread_id, std::uint64_t id) {
  std::lock_guard guard(m_lock);
  const auto found = m_stored.threads.find(thread_id);
  // Only the id right after the watermark may move it. With watermark 4, accepting 6 would skip a
  // pending 5 for good. An ignored id is still a success.
  if (found == m_stored.threads.end() || id != found->second.watermark + 1) return {};
  found->second.watermark = id;
  return save(m_stored);
}

bool Delivery::gesture(std::string_view thread_id) {
  std::lock_guard guard(m_lock);
  const auto count = m_consecutive.find(thread_id);
  if (count == m_consecutive.end()) return false;
  // True only when there was a count to clear, which tells the caller whether anything changed.
  const bool counted = count->second != 0;
  m_consecutive.erase(count);
  return counted;
}

// The returned mutex is held through typing pauses, so it is kept apart from m_lock, and state
// reads need not wait for a delivery. Callers naming the same thread get the same mutex, created
// on first request.
std::shared_ptr<std::mutex> Delivery::typing_lock(std::string_view thread_id) {
  std::lock_guard guard(m_typing_guard);
  auto found = m_typing.find(thread_id);
  if (found == m_typing.end()) found = m_typing.emplace(std::string(thread_id), std::make_shared<std::mutex>()).first;
  return found->second;
}

}  // namespace mq::tasks::delivery
