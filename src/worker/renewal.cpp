// The lease renewal thread.
#include "worker/renewal.h"

#include <pthread.h>

#include "diagnostics/diagnostics.h"

namespace mq::worker::renewal {

// The wait is cut into steps so that a stop is noticed early. It is counted in whole steps: an
// interval of 250 ms with steps of 100 ms renews after three sleeps. The step must be above zero,
// or the count never reaches the interval.
Renewal Renewal::start(std::shared_ptr<port::WorkSource> source, std::string lease_id,
                       std::chrono::milliseconds interval, std::chrono::milliseconds step) {
  // Shared with the thread, so moving the handle leaves the flag where the thread reads it.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([source = std::move(source), lease_id = std::move(lease_id), interval, step, stop] {
      ::pthread_setname_np(::pthread_self(), "worker-renewal");
      while (!stop->load()) {
        std::chrono::milliseconds waited{0};
        while (waited < interval) {
          std::this_thread::sleep_for(step);
          waited += step;
          if (stop->load()) return;
        }
        if (auto renewed = source->renew(lease_id); !renewed) {
          diagnostics::warned("[worker] the lease could not be renewed: " + renewed.error().to_string());
        }
      }
    });
  } catch (const std::system_error&) {
    // Without a thread the lease is simply not renewed.
  }
  return Renewal(std::move(stop), std::move(thread));
}

Renewal::~Renewal() {
  // A moved-from handle has no flag and no thread, so it stops nothing.
  if (m_stop) m_stop->store(true);
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace mq::worker::renewal
