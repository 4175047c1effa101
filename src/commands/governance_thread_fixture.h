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

}  // namespace mq::commands::testing
