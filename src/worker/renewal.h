// Keeping a lease alive while its chain runs: a thread "worker-renewal" that renews it every
// interval until the handle is dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "worker/port.h"

namespace mq::worker::renewal {

class Renewal {
 public:
  // The first renewal comes one full interval after the start; a failed renewal is warned about
  // and the loop goes on. Without a thread (it could not be started) the lease is not renewed.
  [[nodiscard]] static Renewal start(std::shared_ptr<port::WorkSource> source, std::string lease_id,
                                     std::chrono::milliseconds interval,
                                     std::chrono::milliseconds step = std::chrono::milliseconds(100));
  Renewal(Renewal&&) noexcept = default;
  Renewal& operator=(Renewal&&) = delete;
  Renewal(const Renewal&) = delete;
  Renewal& operator=(const Renewal&) = delete;
  // Sets the stop flag and waits for the thread (at most a step or the renewal under way). Must
  // not be dropped on the renewal thread itself.
  ~Renewal();

  [[nodiscard]] bool running() const { return m_thread.joinable(); }

 private:
  Renewal(std::shared_ptr<std::atomic<bool>> stop, std::thread thread)
      : m_stop(std::move(stop)), m_thread(std::move(thread)) {}

  std::shared_ptr<std::atomic<bool>> m_stop;
  std::thread m_thread;
};

}  // namespace mq::worker::renewal
