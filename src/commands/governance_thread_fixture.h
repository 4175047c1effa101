// Test fixture of a thread's governance services: a temporary engine home with thread and
// development records, the engine stand-in, and the headless dispatcher.
#pragma once

#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "lib/testing/headless_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mq::commands::testing {

using git::testing::git_ok;
using git::testing::read_file;
using git::testing::TempDir;
using git::testing::write_file;

class GovernedHome : public ::testing::Test {
 protected:
  GovernedHome();
  ~GovernedHome() override;

  // A thread record `<id>.json` in the engine home, in the development `development` when given.
  void thread(const std::string& id, const std::optional<std::string>& development = std::nullopt);
  // A development record whose governance root is `worktree` on `branch`; `more` adds keys
  // ("\"pieces\":[\"a\"],").
  void development(const std::string& id, const std::filesystem::path& worktree, const std::string& branch,
                   const std::string& more = "");

  // "ok <json>" or "err <error object>".
  std::string call(std::string_view name, const std::string& arguments);
  // How many events of that name the page got.
  std::size_t events_named(std::string_view name);

  TempDir m_home;
  std::optional<std::string> m_saved_home;
  governance::testing::EngineStandIn m_engine;
  lib::testing::HeadlessApp m_app;
};

// A governance repository `<workspace>/gov` holding the engine stand-in's state, pushed to a bare
// origin, and the thread t1's governance worktree `<workspace>/.worktrees/gov/t1` on `lane/t1`, in
// the development d1.
class GovernedWorkspace : public GovernedHome {
 protected:
  explicit GovernedWorkspace(const std::string& branch = "lane/t1");

  // Writes the state, commits it on main and pushes it to origin.
  void publish_state(const std::string& state_json);
  // A commit on origin's `branch` made from another clone (the trunk moving on).
  void commit_on_origin(const std::string& file, const std::string& content, const std::string& branch = "main");
  // Records the stand-in as the engine t1's session found, with this version.
  void record_engine(const std::optional<std::string>& version = "0.25.0");
  // A gh stand-in first on PATH, logging to `gh_log()`; `mode` as MQ_GH_MODE.
  void gh(const std::string& mode = "success");
  [[nodiscard]] std::size_t gh_calls() const;
  [[nodiscard]] std::string git_out(const std::filesystem::path& folder, const std::vector<std::string>& args);

  TempDir m_workspace;
  std::filesystem::path m_origin;
  std::filesystem::path m_main;
  std::filesystem::path m_tree;
};

}  // namespace mq::commands::testing
