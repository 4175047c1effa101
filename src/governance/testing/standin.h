// Tests against the `quillaret` stand-in: PATH with or without it, a scenario folder of
// overridden answers, and the log of its calls.
#pragma once

#include "git/test_repo.h"
#include "util/core_error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mq::governance::testing {

// Puts the stand-in first on PATH (or takes every engine off it) and points its scenario and log
// variables at a temporary folder, for the life of the object; restores the environment after.
class EngineStandIn {
 public:
  enum class Presence { present, absent };
  explicit EngineStandIn(Presence presence = Presence::present);
  ~EngineStandIn();
  EngineStandIn(const EngineStandIn&) = delete;
  EngineStandIn& operator=(const EngineStandIn&) = delete;

  // Makes the stand-in answer subcommand `name` ("version" for --version) with `file`'s effect:
  // "stdout", "stderr", "exit", "kill" or "hang" (see tests/standins/README.md).
  void scenario(const std::string& name, const std::string& file, const std::string& content = "");
  // Drops every override.
  void clear_scenario();
  // A path that a `hang` override waits for; `release()` creates it.
  [[nodiscard]] std::filesystem::path release_path() const { return m_dir.path() / "release"; }
  void release() const;

  // The argv of every call so far, as one text per call ("model --json -d /x").
  [[nodiscard]] std::vector<std::string> calls() const;
  // Only the calls of `name` (first argument).
  [[nodiscard]] std::vector<std::string> calls_of(const std::string& name) const;

  [[nodiscard]] const std::filesystem::path& folder() const { return m_dir.path(); }

 private:
  git::testing::TempDir m_dir;
  std::optional<std::string> m_saved_path;
};

// Writes a stand-in state into `root`/model/state.json.
void write_state(const std::filesystem::path& root, const std::string& json);

// The engine's own words an error carries (its first datum), or the error's text without them.
[[nodiscard]] std::string error_detail(const CoreError& error);

}  // namespace mq::governance::testing
