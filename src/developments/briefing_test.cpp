// Briefing files, role instructions, the session's one document and how it reaches the agent.
#include "developments/briefing.h"

#include <gtest/gtest.h>

#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"

namespace mq {
namespace {

using git::testing::read_file;
using git::testing::write_file;

TEST(BriefingPath, OnePlainFileNameInsideTheFolder) {
  git::testing::TempHome home;
  const auto folder = home.path() / "ui-state" / "briefings";
  struct Case {
    std::string name;
    bool accepted;
  };
  // The suffix turns ".." and the empty name into plain file names, so both are accepted. The
  // backslash is refused although POSIX allows it in a file name.
  const Case cases[] = {{"t1", true}, {"..", true}, {"", true}, {"../t1", false}, {"a/b", false}, {"a\\b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = briefing::path_for(c.name);
    ASSERT_EQ(path.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(*path, folder / (c.name + ".md"));
      continue;
    }
    EXPECT_EQ(path.error().kind(), "ioError");
    EXPECT_EQ(*path.error().text("0"),
              "'" + c.name + "' no puede nombrar un briefing: la ruta saldría de " + folder.string());
    EXPECT_FALSE(briefing::write(c.name, "x"));
    EXPECT_FALSE(briefing::remove(c.name));
  }
  // Resolving a path creates nothing, and the refused writes stopped before the step that makes
  // the folder.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(BriefingVehicle, ArgumentsOrEnvironmentAsTheProfileAsks) {
  using Kind = agents::profile::BriefingVehicle::Kind;
  struct Case {
    std::string name;
    std::optional<agents::profile::BriefingVehicle> vehicle;
    std::optional<std::filesystem::path> path;
    std::vector<std::string> args;
    std::optional<std::pair<std::string, std::string>> env;
  };
  const std::filesystem::path path = "/h/briefings/t.md";
  // Each row states the result of both functions, and at most one of them is filled. The "none"
  // row has a marker and a variable name set, which shows that the kind alone decides.
  const Case cases[] = {
      {"arg twice in one", agents::profile::BriefingVehicle{Kind::arg, {"--brief", "{briefing}:{briefing}"}, ""}, path,
       {"--brief", "/h/briefings/t.md:/h/briefings/t.md"}, std::nullopt},
      {"env", agents::profile::BriefingVehicle{Kind::env, {}, "AGENT_BRIEF"}, path, {},
       std::pair<std::string, std::string>{"AGENT_BRIEF", "/h/briefings/t.md"}},
      {"none", agents::profile::BriefingVehicle{Kind::none, {"{briefing}"}, "X"}, path, {}, std::nullopt},
      {"no setting", std::nullopt, path, {}, std::nullopt},
      {"arg without a path", agents::profile::BriefingVehicle{Kind::arg, {"{briefing}"}, ""}, std::nullopt, {},
       std::nullopt},
      {"env without a path", agents::profile::BriefingVehicle{Kind::env, {}, "X"}, std::nullopt, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    agents::profile::AgentProfile profile;
    profile.briefing = c.vehicle;
    EXPECT_EQ(briefing::launch_args(profile, c.path), c.args);
    EXPECT_EQ(briefing::launch_env(profile, c.path), c.env);
  }
}

class PrepareBriefing : public ::testing::Test {
 protected:
  // The id is fixed to "t1", which the records below and briefing_file() rely on to match.
  threads::model::Thread thread(std::optional<std::string> level, std::optional<std::string> development) {
    threads::model::Thread out;
    out.id = "t1";
    out.spec_level = std::move(level);
    out.development_id = std::move(development);
    return out;
  }
  void record(const std::string& json) { write_file(home.path() / "developments" / "d1.json", json); }
  std::filesystem::path briefing_file() const { return home.path() / "ui-state" / "briefings" / "t1.md"; }

  git::testing::TempHome home;
  governance::testing::EngineStandIn engine;
};

TEST_F(PrepareBriefing, WritesTheLevelCriterionByteForByte) {
  auto path = prepare_briefing(thread("sketch", std::nullopt));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, briefing_file());
  EXPECT_EQ(read_file(*path), "Say what it is for.");
  // The engine gives no criterion for this level, so nothing is returned and the file from the
  // first call is left alone.
  EXPECT_FALSE(prepare_briefing(thread("unpublished", std::nullopt)));
  EXPECT_TRUE(std::filesystem::exists(briefing_file()));  // kept, just not handed over
}

TEST_F(PrepareBriefing, WithoutALevelTheOldFileGoes) {
  write_file(briefing_file(), "old");
  EXPECT_FALSE(prepare_briefing(thread(std::nullopt, std::nullopt)));
  EXPECT_FALSE(std::filesystem::exists(briefing_file()));
}

TEST_F(PrepareBriefing, RoleInstructionsTravelFirst) {
  // The entry of another thread comes first, so taking the first entry instead of matching the id
  // would give /i/other.md.
  record(R"({"id":"d1","name":"N","threads":[{"id":"other","role":"x","instructions":"/i/other.md"},)"
         R"({"id":"t1","role":"dev","instructions":"/i/t1.md"}]})");
  EXPECT_EQ(role_instructions(thread(std::nullopt, "d1")), std::filesystem::path("/i/t1.md"));
  EXPECT_EQ(prepare_briefing(thread("full", "d1")), std::filesystem::path("/i/t1.md"));
  // The role instructions were returned, yet the criterion of "full" was still written to the
  // briefing file.
  EXPECT_EQ(read_file(briefing_file()), "Specify every interface.");

  // Replaces the record: the thread still has its entry but no instructions, so the level's file
  // is chosen again.
  record(R"({"id":"d1","name":"N","threads":[{"id":"t1","role":"dev"}]})");
  EXPECT_FALSE(role_instructions(thread(std::nullopt, "d1")));
  EXPECT_EQ(prepare_briefing(thread("sketch", "d1")), briefing_file());
  // A development without a record counts as having no instructions: with a level the briefing
  // file is used, and without one nothing is left to hand over.
  EXPECT_EQ(prepare_briefing(thread("sketch", "missing")), briefing_file());
  EXPECT_FALSE(prepare_briefing(thread(std::nullopt, "missing")));
}

}  // namespace
}  // namespace mq
