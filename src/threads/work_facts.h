// The work facts: what the running program noted about each thread, from which its work state
// is derived. Kept in memory only; registered once as shared state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/poisonable_mutex.h"

namespace mq {

// Whether every governance piece of the thread's development is done; only `yes` counts.
enum class PiecesDone : std::uint8_t { no = 0, yes = 1, unknown = 2 };

struct WorkFact {
  bool launch_attempted = false;  // a launch was attempted, or a session started or ended
  bool session_ended = false;     // the session ended and none started since
  bool agent_absent = false;      // the last presence signal said the agent is not there
  bool start_noted = false;       // the first real input was noted in the record this run
  PiecesDone pieces_done = PiecesDone::unknown;
  friend bool operator==(const WorkFact&, const WorkFact&) = default;
};

// Any thread. The lock is held only while facts are read or set: never across a record read or
// write, an event, or the callback's caller.
class WorkFacts {
 public:
  // A copy of the thread's facts; none when nothing was noted for it or the lock is poisoned.
  [[nodiscard]] std::optional<WorkFact> of(std::string_view id) const;

  // Creates the thread's entry with the defaults when missing and lets `change` set its fields
  // (under the lock: `change` must only assign). False when the lock is poisoned and nothing was
  // set; callers recompute all the same.
  bool note(std::string_view id, const std::function<void(WorkFact&)>& change);

 private:
  mutable util::PoisonableMutex m_mutex;
  // Guarded by m_mutex. Entries are never removed.
  std::map<std::string, WorkFact, std::less<>> m_facts;
};

}  // namespace mq
