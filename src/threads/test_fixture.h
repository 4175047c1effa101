// Test fixture of the thread tests: a temporary engine home with its thread folder, small git
// repositories side by side, and a registry over them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "git/test_repo.h"
#include "threads/registry.h"

namespace mq::threads::testing {

class ThreadsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A repository `<root>/<name>` with one commit on main.
  std::filesystem::path repo(const std::string& name);
  std::filesystem::path dir() const { return m_home.path() / "threads"; }
  std::filesystem::path root() const { return m_root.path(); }

  git::testing::TempDir m_home;
  git::testing::TempDir m_root;
  registry::ThreadRegistry m_registry;
  std::string m_old_home;
};

}  // namespace mq::threads::testing
