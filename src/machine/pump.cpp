// The machine-load sampling loop.
#include "machine/pump.h"

#include <algorithm>
#include <cmath>

namespace mq::machine {
namespace {

// Takes a reading at each deadline and passes it on as a load sample, or reports why none went
// out. Two flags keep a lasting trouble from being reported on every tick. The refusal flag lives
// in the sampler and outlasts a call, while the emission flag starts afresh with each one.
double clamp_percent(float usage) {
  const double wide = usage;
  if (std::isnan(wide)) return wide;
  return std::clamp(wide, 0.0, 100.0);
}

}  // namespace

void to_json(nlohmann::ordered_json& json, const MachineLoad& load) {
  json = nlohmann::ordered_json::object();
  json["cpuPercent"] = load.cpu_percent;
  json["memUsedBytes"] = load.mem_used_bytes;
  json["memTotalBytes"] = load.mem_total_bytes;
}

void pump(Sampler& sampler, Clock& clock, const PumpCallbacks& callbacks) {
  Source& source = *sampler.source;
  source.refresh();
  auto deadline = clock.now() + sample_period;
  if (!callbacks.keep_going()) return;
  bool emission_failing = false;
  for (;;) {
    if (const auto now = clock.now(); deadline > now) clock.sleep(deadline - now);
    const auto woke = clock.now();
    deadline += sample_period;
    // With a deadline at 10 s the next is 12 s: waking at 11 s keeps it, waking at 12.5 s moves it
    // to 14.5 s.
    if (woke >= deadline) deadline = woke + sample_period;

    source.refresh();
    const std::uint64_t total = source.total_memory();
    if (total == 0) {
      if (!sampler.refusal_reported) {
        sampler.refusal_reported = true;
        callbacks.report(Refused{});
      }
    } else {
      sampler.refusal_reported = false;
      const std::uint64_t available = source.available_memory();
      // If more memory is available than the total, used reads 0, since the unsigned subtraction
      // would wrap around.
      const MachineLoad load{
          .cpu_percent = clamp_percent(source.cpu_usage()),
          .mem_used_bytes = available > total ? 0 : total - available,
          .mem_total_bytes = total,
      };
      if (auto error = callbacks.emit(load)) {
        if (!emission_failing) callbacks.report(EmitFailed{std::move(*error)});
        emission_failing = true;
      } else {
        emission_failing = false;
      }
    }
    if (!callbacks.keep_going()) return;
  }
}

}  // namespace mq::machine
