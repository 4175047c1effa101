// A mutex that remembers when one of its holders left by an exception, so that later holders
// refuse what that holder may have left half-changed instead of reading it.
#pragma once

#include <exception>
#include <expected>
#include <mutex>

#include "util/core_error.h"

namespace mq::util {

// Lock it with `lock()`: the guard holds the mutex, or the error `poisoned` when an earlier
// guard was destroyed while an exception was unwinding through its scope. Once poisoned it stays
// so: the registries report it and never repair it. Any thread.
class PoisonableMutex {
 public:
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept
        : m_owner(other.m_owner), m_lock(std::move(other.m_lock)), m_exceptions(other.m_exceptions) {
      other.m_owner = nullptr;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      // Runs before m_lock lets go, so the mark is set while the mutex is still held.
      if (m_owner != nullptr && std::uncaught_exceptions() > m_exceptions) m_owner->m_poisoned = true;
    }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex& owner)
        : m_owner(&owner), m_lock(owner.m_mutex), m_exceptions(std::uncaught_exceptions()) {}

    PoisonableMutex* m_owner;
    std::unique_lock<std::mutex> m_lock;
    int m_exceptions;
  };

  [[nodiscard]] std::expected<Guard, CoreError> lock() {
    Guard guard(*this);
    if (m_poisoned) return std::unexpected(CoreError::poisoned());
    return guard;
  }
  // The guard whether or not the mutex is poisoned, for the exit clean-up, which must go on.
  [[nodiscard]] Guard lock_ignoring_poison() { return Guard(*this); }

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex.
  bool m_poisoned = false;
};

}  // namespace mq::util
