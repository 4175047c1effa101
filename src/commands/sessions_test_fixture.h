// Fixture of the session and task command tests: a temporary engine home holding agent profiles
// that run the fake agent, a thread whose worktree is a plain folder, and the headless command
// surface; helpers that read the events, the agent's output and its input log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/testing/headless_app.h"
#include "lib/testing/patience.h"

namespace mq::commands::testing {

namespace stdfs = std::filesystem;

class SessionCommands : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A profile running the fake agent; `extra` holds more members of the profile's JSON object.
  void profile(const std::string& id, const std::string& extra = "");
  // A thread of `profile` whose one root is worktree(), loaded into the registry.
  void thread(const std::string& id, const std::string& profile);

  std::string call(std::string_view name, const std::string& arguments = "{}");
  // The data of the session_output events so far.
  std::string output_of(std::string_view event);
  bool wait_output(std::string_view needle);
  bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = lib::testing::kPatience);
  std::size_t events_named(std::string_view event);
  // The compact payload of the first event of that name; empty when none came.
  std::string payload_of(std::string_view event);
  // The state of the last thread_state_changed; empty when none came.
  std::string last_state();

  stdfs::path home() const { return m_home; }
  stdfs::path worktree() const { return m_home / "work"; }

  static std::size_t count_of(std::string_view text, std::string_view needle);
  static std::string read_text(const stdfs::path& file);
  // The fake agent's input log: (milliseconds, escaped chunk) per read.
  static std::vector<std::pair<std::int64_t, std::string>> log_chunks(const stdfs::path& file);
  // Bytes as the fake agent's log writes them.
  static std::string escaped(std::string_view bytes);

  const std::string thread_id = "3f2a9c1e-5b7d-4e21-9a44-0c6d2f8e1b01";
  stdfs::path m_home;
  lib::testing::HeadlessApp m_app;
};

}  // namespace mq::commands::testing
