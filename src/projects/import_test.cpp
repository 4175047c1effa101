// Importing engine-governed folders, against the quillaret stand-in.
#include "projects/import.h"

#include <gtest/gtest.h>

#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "projects/lifecycle.h"

namespace mq::projects::import {
namespace {

using git::testing::git_ok;
using git::testing::read_file;
using git::testing::write_file;
using governance::testing::EngineStandIn;
using governance::testing::write_state;

constexpr std::string_view current = "0.25.0";

class ImportTest : public ::testing::Test {
 protected:
  // A governed folder whose engine stamp is `stamp`, declaring `project` and `repositories`.
  Path governed(const std::string& name, std::string_view stamp, const std::string& project,
                const std::string& repositories = "[]") {
    const Path root = m_home.path() / name;
    write_state(root, R"({"stamp":")" + std::string(stamp) + R"(","project":{"name":")" + project +
                          R"("},"repositories":)" + repositories + "}");
    return root;
  }
  void declare(const Path& root, const std::string& id) {
    write_file(store::declaration_path(root), R"({"id":")" + id + R"(","name":"Declared"})");
  }
  std::string stamp_of(const Path& root) { return read_file(root / "model" / "state.json"); }

  git::testing::TempHome m_home;
  EngineStandIn m_engine;
  ProjectRegistry m_registry;
};

TEST_F(ImportTest, AFolderThatIsNotGovernedIsRefusedByBoth) {
  const Path root = m_home.path() / "plain";
  std::filesystem::create_directories(root);
  EXPECT_EQ(probe(m_registry, root).error().to_string(),
            root.string() + " is not a quillaret governance repository, so there is nothing to import.");
  EXPECT_EQ(apply(m_registry, root, {}).error().kind(), "notAGovernanceRepo");
  EXPECT_FALSE(std::filesystem::exists(root / ".morvaquentis"));
  EXPECT_FALSE(std::filesystem::exists(m_home.projects_dir()));
}

TEST_F(ImportTest, AnUpToDateClosedProjectIsOpenedAndAnOpenOneAnsweredAsItIs) {
  const Path root = governed("shop", current, "Shop");
  declare(root, "p");
  auto report = probe(m_registry, root);
  ASSERT_TRUE(report) << report.error().to_string();
  EXPECT_EQ(to_json(*report).dump(),
            R"({"from":"0.25.0","stamped":true,"to":"0.25.0","behind":false,"steps":[],"regenerate":[],)"
            R"("git":false,"dirty":false,"dirtyEntries":[],"project":{"state":"existing","name":"Declared","alreadyOpen":false}})");
  auto opened = apply(m_registry, root, {});
  ASSERT_TRUE(opened) << opened.error().to_string();
  EXPECT_FALSE(opened->adapted);
  EXPECT_EQ(opened->opened, OpenedHow::opened);
  const auto stamp = machine::load("p").value()->last_opened_at;

  EXPECT_TRUE(probe(m_registry, root)->project.already_open);
  auto again = apply(m_registry, root, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(to_json(*again)["opened"], "alreadyOpen");
  EXPECT_EQ(machine::load("p").value()->last_opened_at, stamp);
  EXPECT_EQ(m_registry.open_ids().value(), std::vector<std::string>{"p"});
}

TEST_F(ImportTest, AFolderWithoutProjectIsCreatedUnderTheModelsName) {
  const Path root = governed("shop", "0.20.0", "Shop");
  auto report = probe(m_registry, root);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->behind);
  EXPECT_EQ(to_json(*report)["project"].dump(), R"({"state":"none","name":"Shop","alreadyOpen":false})");
  EXPECT_EQ(to_json(*report)["steps"].dump(),
            R"([{"to":"0.25.0","adrs":["ADR-1"],"title":"stamp the engine version","changes":[{"file":"model/state.json","what":"records the engine version"}]}])");
  auto created = apply(m_registry, root, {});
  ASSERT_TRUE(created) << created.error().to_string();
  EXPECT_TRUE(created->adapted);
  EXPECT_EQ(created->opened, OpenedHow::created);
  EXPECT_EQ(created->project.name, "Shop");
  EXPECT_NE(stamp_of(root).find(current), std::string::npos);

  const Path nameless = governed("nameless", "0.20.0", "");
  EXPECT_EQ(to_json(*probe(m_registry, nameless))["project"]["name"], nullptr);
  auto refused = apply(m_registry, nameless, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "engineFailed");
  EXPECT_NE(stamp_of(nameless).find(current), std::string::npos);
  EXPECT_FALSE(store::is_project(nameless));
}

TEST_F(ImportTest, ACorruptDeclarationIsNeitherOpenedNorReplaced) {
  const Path root = governed("shop", current, "Shop");
  write_file(store::declaration_path(root), R"({"id":"p"})");
  const auto report = probe(m_registry, root);
  ASSERT_TRUE(report);
  EXPECT_EQ(to_json(*report)["project"].dump(),
            R"({"state":"unreadable","name":null,"alreadyOpen":false,"reason":"missing field `name` at line 1 column 10"})");
  EXPECT_EQ(apply(m_registry, root, {}).error().kind(), "projectUnreadable");
  EXPECT_EQ(read_file(store::declaration_path(root)), R"({"id":"p"})");
}

TEST_F(ImportTest, NoUpgradeIsWrittenIntoADirtyTree) {
  const Path root = governed("shop", "0.20.0", "Shop");
  git_ok(root, {"init", "-q", "-b", "main"});
  git_ok(root, {"add", "-A"});
  git_ok(root, {"commit", "-q", "-m", "state"});
  write_file(root / "notes.md", "mine");
  write_file(root / "b.md", "mine too");
  const auto before = stamp_of(root);
  auto refused = apply(m_registry, root, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "the working tree has uncommitted changes and this command writes into files you edit: b.md, notes.md.          "
            "Commit or stash them first.");
  EXPECT_EQ(stamp_of(root), before);
  EXPECT_TRUE(m_engine.calls_of("upgrade").size() == 1);
}

TEST_F(ImportTest, AFailedUpgradeLeavesItsPartialWriteAndRegistersNothing) {
  const Path root = governed("shop", "0.20.0", "Shop");
  m_engine.scenario("upgrade-write", "partial", "half");
  m_engine.scenario("upgrade-write", "stderr", "disk full\n");
  m_engine.scenario("upgrade-write", "exit", "1");
  auto failed = apply(m_registry, root, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), "upgradeFailed");
  EXPECT_EQ(failed.error().data()["text"], "disk full");
  EXPECT_TRUE(std::filesystem::exists(root / "UPGRADING.md"));
  EXPECT_FALSE(store::is_project(root));
  EXPECT_TRUE(m_registry.open_ids().value().empty());
}

TEST_F(ImportTest, RepositoriesOfTheModelAreOfferedWithThoseAlreadyCarried) {
  const Path code = m_home.path() / "code";
  std::filesystem::create_directories(code);
  const Path root = governed("shop", current, "Shop",
                            R"([{"id":"gov","role":"governance","path":"/g","exists":true},)"
                            R"({"id":"code","role":"code","path":")" + (m_home.path() / "x" / ".." / "code").string() +
                                R"(","exists":true},{"id":"gone","role":"code","path":"/nowhere/gone","exists":false}])");
  declare(root, "p");
  ASSERT_TRUE(open(m_registry, root, {}));
  ASSERT_TRUE(update(m_registry, "p", {.externals = std::vector<std::string>{code.string()}}, {}));
  auto outcome = apply(m_registry, root, {});
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_EQ(to_json(*outcome)["repositories"].dump(),
            R"([{"id":"code","path":")" + (m_home.path() / "x" / ".." / "code").string() +
                R"(","exists":true,"alreadyExternal":true},{"id":"gone","path":"/nowhere/gone","exists":false,"alreadyExternal":false}])");
}

}  // namespace
}  // namespace mq::projects::import
