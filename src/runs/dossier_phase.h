// One phase of a run record: its result, verdict, findings, spend and, while live, the last
// signals of its agent from the tail of its trace.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "runs/dossier.h"

namespace mq::runs::dossier {

// What state.json says per iteration and per phase attempt.
struct Tables {
  struct Verdict {
    std::optional<std::string> verdict;
    std::vector<std::string> blocking;
  };
  std::map<std::uint64_t, Verdict> history;
  // (iteration, lower-case role, attempt)
  std::map<std::tuple<std::uint64_t, std::string, std::uint64_t>, VzkSpend> spend;
};

[[nodiscard]] VzkPhase build_phase(const std::filesystem::path& dir, const std::string& name, std::uint64_t iteration,
                                   const std::string& role, std::uint64_t attempt, const Tables& tables,
                                   std::chrono::system_clock::time_point now);

}  // namespace mq::runs::dossier
