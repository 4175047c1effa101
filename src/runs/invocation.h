// Starting a run's program: the plan of a chain-runner run, the chain runner's argument list, the
// program start in a pseudo-terminal, and the two events every run reports through.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pty/session.h"
#include "repo_commands/command_spec.h"
#include "runs/chain.h"
#include "util/core_error.h"

namespace mq::lib {
class App;
}  // namespace mq::lib

namespace mq::runs {

// Removed from the environment of every chain-runner run, in this order.
inline const std::vector<std::string> VZK_REMOVED_ENV{"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_COMMON_DIR",
                                                      "GIT_OBJECT_DIRECTORY"};

struct VzkPlan {
  std::filesystem::path subject;  // `<application home>/vzk/<stem>.md`; empty for other kinds
  std::optional<std::string> exe;
  std::optional<std::string> profile;
  bool exe_missing = false;
  commands::RunMode mode = commands::RunMode::fresh;

  // Kinds other than `vzk` give an empty plan and read nothing. profileNotChosen (no usable profile
  // where one is needed), noHomeDir.
  [[nodiscard]] static std::expected<VzkPlan, CoreError> resolve(commands::RunKind kind, const std::string& subject_text,
                                                                 const std::optional<std::string>& second_part,
                                                                 const std::optional<std::string>& profile,
                                                                 bool profile_may_be_absent,
                                                                 commands::RunMode mode = commands::RunMode::fresh);
};

struct Invocation {
  std::string command;
  std::vector<std::string> args;
  std::optional<std::map<std::string, std::string>> env;
  std::vector<std::string> removed;

  [[nodiscard]] static Invocation of(const commands::CommandSpec& spec);
  // "--instruct" "<role>=<file>" for each instruction, in order.
  [[nodiscard]] Invocation instructing(const std::vector<chain::Instruction>& instructions) const;
  friend bool operator==(const Invocation&, const Invocation&) = default;
};

// The chain runner's argument list: resuming the worktree's record, or a new `duo` run.
[[nodiscard]] Invocation vzk_spec(const std::string& exe, bool resuming, const std::filesystem::path& dir,
                                  const std::filesystem::path& subject, const std::vector<std::filesystem::path>& with_files,
                                  const std::optional<std::string>& profile);

struct Size {
  std::uint16_t cols = 80;
  std::uint16_t rows = 24;
};

// Starts the program in the root, session id = the thread id, answering the cursor query. The
// removed names that are set here are recorded. rootMissing {path}, ptyError, spawnFailed.
[[nodiscard]] std::expected<std::unique_ptr<pty::session::PtySession>, CoreError> spawn(
    const std::string& thread_id, const Invocation& invocation, const std::filesystem::path& root,
    std::optional<Size> size, pty::session::SessionSink sink);

struct RunOutputPayload {
  std::uint64_t ordinal = 0;
  std::string thread_id;
  commands::RunKind kind = commands::RunKind::build;
  std::string data;
};
struct RunExitPayload {
  std::uint64_t ordinal = 0;
  std::string thread_id;
  commands::RunKind kind = commands::RunKind::build;
  std::optional<std::int32_t> code;
  std::optional<std::uint64_t> step;
};
void to_json(nlohmann::ordered_json& json, const RunOutputPayload& payload);
void to_json(nlohmann::ordered_json& json, const RunExitPayload& payload);

// Emits `run_output`; a failed emission is only warned about.
void emit_output(const lib::App& app, std::uint64_t ordinal, const std::string& text, commands::RunKind kind,
                 const std::string& thread_id);
void emit_exit(const lib::App& app, const RunExitPayload& payload);

}  // namespace mq::runs
