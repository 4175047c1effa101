// The delivery state: the global switch, and per thread whether it listens and its watermark
// (kept in `delivery.json` of the application home), plus the in-memory count of deliveries made
// since the user last acted in the thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/model.h"
#include "util/core_error.h"
#include "util/json_error.h"

namespace mq::tasks::delivery {

// Deliveries in a row without a gesture after which a thread halts.
inline constexpr std::uint32_t halt_limit = 5;

using Kept = std::map<std::string, nlohmann::ordered_json>;

struct StoredThread {
  bool listening = false;
  std::uint64_t watermark = 0;  // the register's tasks above it are pending
  Kept extra;                   // keys of other versions, written back after the known ones
  friend bool operator==(const StoredThread&, const StoredThread&) = default;
};

struct Stored {
  bool enabled = false;
  std::map<std::string, StoredThread, std::less<>> threads;
  Kept extra;
  friend bool operator==(const Stored&, const Stored&) = default;
};

struct ThreadDelivery {
  std::string thread_id;
  bool listening = false;
  std::uint32_t consecutive = 0;
  bool halted = false;
  friend bool operator==(const ThreadDelivery&, const ThreadDelivery&) = default;
};

struct DeliveryState {
  bool enabled = false;
  std::vector<ThreadDelivery> threads;  // in thread id order
  friend bool operator==(const DeliveryState&, const DeliveryState&) = default;
};
void to_json(nlohmann::ordered_json& json, const DeliveryState& state);

// The strict reading of the file's text: both levels take their keys in any order, a known key
// given twice or of the wrong kind is refused, anything after the object is refused.
[[nodiscard]] util::json::Result<Stored> parse(std::string_view text);
// Pretty, two spaces, no final line feed; known keys first, then the kept ones in key order.
[[nodiscard]] std::string serialize(const Stored& stored);

// `<application home>/delivery.json`; noHomeDir.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> state_path();
// Writes the file through a temporary beside it and a rename. noHomeDir, ioError.
[[nodiscard]] std::expected<void, CoreError> save(const Stored& stored);

// Shared state. One lock covers each whole operation, the file write included. Any thread.
class Delivery {
 public:
  // The file as stored; an empty state when there is no home or no readable file, with a warning
  // when the file does not parse. Never fails.
  [[nodiscard]] static std::shared_ptr<Delivery> load();
  explicit Delivery(Stored stored = {}) : m_stored(std::move(stored)) {}

  [[nodiscard]] DeliveryState state() const;
  // Memory changes only once the file is written, so the switch shown after an error is the one
  // that acts.
  [[nodiscard]] std::expected<DeliveryState, CoreError> set_enabled(bool enabled);
  // A new entry starts at the greatest id of `tasks`, so what is in the register already is not
  // delivered; an existing one keeps its watermark. Clears the thread's count. Memory changes
  // only once the file is written.
  [[nodiscard]] std::expected<DeliveryState, CoreError> set_listening(std::string_view thread_id, bool listening,
                                                                      const std::vector<ThreadTask>& tasks);
  [[nodiscard]] bool listens(std::string_view thread_id) const;
  // The task with the smallest id above the watermark (the first of equal ids), while the switch
  // is on, the thread listens and has not halted.
  [[nodiscard]] std::optional<ThreadTask> next_for(std::string_view thread_id, const std::vector<ThreadTask>& tasks) const;
  // Counts one delivery and raises the watermark to `id`; saves. Memory keeps the change when the
  // save fails (undoing it would type the task again).
  [[nodiscard]] std::expected<void, CoreError> delivered(std::string_view thread_id, std::uint64_t id);
  // Marks the user's own new task, when it is exactly the next id, so it is not typed back.
  [[nodiscard]] std::expected<void, CoreError> wrote(std::string_view thread_id, std::uint64_t id);
  // The user acted in the thread: its count goes; true when it was above zero.
  [[nodiscard]] bool gesture(std::string_view thread_id);

  // The lock held across one thread's whole delivery or handoff typing, so two of them never
  // type into one submission and no task goes out twice. Never held with the state's lock.
  [[nodiscard]] std::shared_ptr<std::mutex> typing_lock(std::string_view thread_id);

 private:
  [[nodiscard]] DeliveryState state_locked() const;

  mutable std::mutex m_lock;
  // Guarded by m_lock.
  Stored m_stored;
  std::map<std::string, std::uint32_t, std::less<>> m_consecutive;

  std::mutex m_typing_guard;
  // Guarded by m_typing_guard; entries are never removed.
  std::map<std::string, std::shared_ptr<std::mutex>, std::less<>> m_typing;
};

}  // namespace mq::tasks::delivery
