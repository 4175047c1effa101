// Test support: the run events a recording shell received, and waiting for them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/testing/patience.h"
#include "lib/testing/recording_shell.h"

namespace mq::runs::testing {

// The payloads of the named event for one run, in emission order.
inline std::vector<nlohmann::ordered_json> run_events(const lib::testing::RecordingShell& shell, std::string_view name,
                                                      std::uint64_t ordinal) {
  std::vector<nlohmann::ordered_json> found;
  for (const auto& emitted : shell.events()) {
    if (emitted.event == name && emitted.payload["ordinal"] == ordinal) found.push_back(emitted.payload);
  }
  return found;
}

// Everything the run wrote, joined.
inline std::string run_output(const lib::testing::RecordingShell& shell, std::uint64_t ordinal) {
  std::string all;
  for (const auto& payload : run_events(shell, "run_output", ordinal)) all += payload["data"].get<std::string>();
  return all;
}

// The run's `run_exit`, once it came.
inline std::optional<nlohmann::ordered_json> wait_run_exit(const lib::testing::RecordingShell& shell,
                                                           std::uint64_t ordinal) {
  const auto deadline = std::chrono::steady_clock::now() + lib::testing::kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto exits = run_events(shell, "run_exit", ordinal); !exits.empty()) return exits.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// Whether the run's output came to hold `needle`.
inline bool wait_run_output(const lib::testing::RecordingShell& shell, std::uint64_t ordinal, std::string_view needle) {
  const auto deadline = std::chrono::steady_clock::now() + lib::testing::kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (run_output(shell, ordinal).find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace mq::runs::testing
