// The prompt-formalizing stop flag.
#include "lib/formalizing.h"

namespace mq::agents::one_shot {

// Allows one attempt at a time: begin hands out a shared flag, prompt_formalize_stop sets it, and
// finish frees the slot while the attempt's copy stays valid.
std::shared_ptr<std::atomic<bool>> Formalizing::begin() {
  std::lock_guard lock(m_mutex);
  if (m_stop) return nullptr;
  m_stop = std::make_shared<std::atomic<bool>>(false);
  return m_stop;
}

void Formalizing::finish() {
  std::lock_guard lock(m_mutex);
  m_stop.reset();
}

bool Formalizing::prompt_formalize_stop() {
  std::lock_guard lock(m_mutex);
  if (!m_stop) return false;
  m_stop->store(true);
  return true;
}

}  // namespace mq::agents::one_shot
