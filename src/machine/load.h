// One machine-load sample, the payload of the `machine_load` event.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace mq::machine {

struct MachineLoad {
  // Processor usage of the whole machine since the previous reading, 0..100 (or not a number,
  // which travels as null).
  double cpu_percent = 0;
  std::uint64_t mem_used_bytes = 0;
  std::uint64_t mem_total_bytes = 0;

  friend bool operator==(const MachineLoad&, const MachineLoad&) = default;
};

// {"cpuPercent","memUsedBytes","memTotalBytes"}, in that order.
void to_json(nlohmann::ordered_json& json, const MachineLoad& load);

}  // namespace mq::machine
