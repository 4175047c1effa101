// The prompt-formalizing state: the stop flag of the one formalizing attempt in flight.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace mq::agents::one_shot {

// Holds the stop flag of the attempt in flight, or nothing when none is. Any thread.
class Formalizing {
 public:
  // Starts an attempt: a fresh, cleared stop flag for it. Null when an attempt is already in
  // flight (the caller refuses as busy). The attempt polls the flag and calls `finish` when it
  // ends, however it ends.
  [[nodiscard]] std::shared_ptr<std::atomic<bool>> begin();
  void finish();

  // Sets the stop flag of the attempt in flight; true when there was one.
  bool prompt_formalize_stop();

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex.
  std::shared_ptr<std::atomic<bool>> m_stop;
};

}  // namespace mq::agents::one_shot
