// The launch-instructions call: the engine writes each new role thread's start-up instructions
// and reports which file it wrote for which thread. No state, no lock, no time limit.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "governance/launch/report.h"
#include "util/core_error.h"

namespace mq::governance::launch {

struct WrittenFile {
  std::string role;
  std::string path;
  std::string written;
  std::string thread_id;  // empty: the file belongs to no thread we asked about
  friend bool operator==(const WrittenFile&, const WrittenFile&) = default;
};

struct LaunchInstructions {
  std::string projection;
  std::string engine;
  std::vector<WrittenFile> files;
  std::vector<EngineProblem> problems;
};

[[nodiscard]] util::json::Status read_json(util::json::Node node, WrittenFile& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, LaunchInstructions& out);

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct InstructionsRequest {
  std::filesystem::path root;
  std::string role_set_id;
  Pairs threads;    // (role, thread id)
  Pairs worktrees;  // (repository, worktree path)
  std::optional<std::uint32_t> review_rounds;
};

// The arguments after the program name; pairs joined by "=" and "," as they are.
[[nodiscard]] std::vector<std::string> instructions_args(const InstructionsRequest& request);

// The report of `quillaret launch-instructions`. engineUnavailable, engineTooOld, engineFailed
// (exit 3 included, as "<root> is not a governance repository").
[[nodiscard]] std::expected<LaunchInstructions, CoreError> instructions(const InstructionsRequest& request);

// The path of the first file written for `thread_id`.
[[nodiscard]] std::optional<std::string> instructions_of(const LaunchInstructions& report, const std::string& thread_id);

}  // namespace mq::governance::launch
