// The sampling loop of the machine-load sampler, written against an injected source and clock.
#pragma once

#include "machine/load.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace mq::machine {

// A source of readings.
class Source {
 public:
  virtual ~Source() = default;
  virtual void refresh() = 0;
  // Processor usage of the last refresh, percent.
  [[nodiscard]] virtual float cpu_usage() const = 0;
  [[nodiscard]] virtual std::uint64_t total_memory() const = 0;
  [[nodiscard]] virtual std::uint64_t available_memory() const = 0;
};

// A monotonic clock and a sleep.
class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Clock() = default;
  [[nodiscard]] virtual TimePoint now() = 0;
  virtual void sleep(std::chrono::steady_clock::duration duration) = 0;
};

struct Sampler {
  Source* source = nullptr;
  bool refusal_reported = false;
};

// What the loop reports besides samples.
struct Refused {};
struct EmitFailed {
  std::string error;
};
using Trouble = std::variant<Refused, EmitFailed>;

struct PumpCallbacks {
  // Asked before the first tick and after every tick; the loop returns on false.
  std::function<bool()> keep_going;
  // Sends one sample; nothing on success, the error text otherwise.
  std::function<std::optional<std::string>(const MachineLoad&)> emit;
  std::function<void(const Trouble&)> report;
};

inline constexpr std::chrono::seconds sample_period{2};

// Samples every 2 s on a fixed grid: refresh once to prime the processor counters, then on each
// tick sleep until the deadline, refresh and emit. A run of refused readings (total memory 0) is
// reported once, when it starts; a run of failed emissions once, at its first failure. A wake-up
// a whole period or more late starts a new grid from the wake time, with no catch-up samples.
void pump(Sampler& sampler, Clock& clock, const PumpCallbacks& callbacks);

}  // namespace mq::machine
