// Creating projects with their governance, against the quillaret stand-in and real git.
#include "projects/create.h"

#include <gtest/gtest.h>

#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "projects/from_repository.h"
#include "projects/lifecycle.h"

namespace mq::projects {
namespace {

using git::testing::read_file;
using git::testing::write_file;
using governance::testing::EngineStandIn;

class CreateTest : public ::testing::Test {
 protected:
  Path folder(const std::string& name) {
    const Path path = m_home.path() / name;
    std::filesystem::create_directories(path);
    return path;
  }

  git::testing::TempHome m_home;
  EngineStandIn m_engine;
  ProjectRegistry m_registry;
};

TEST_F(CreateTest, FromANameTheEngineStartsTheGovernanceAndTheModelNamesTheProject) {
  const Path root = folder("work");
  m_engine.scenario("init", "project", "Shop");
  auto created = creation::bootstrap(m_registry, "  demo ", "/docs/req.md", root, {});
  ASSERT_TRUE(created) << created.error().to_string();
  EXPECT_EQ(created->name, "Shop");
  EXPECT_EQ(created->root, (root / "demo-engineering").string());
  EXPECT_TRUE(created->open);
  EXPECT_EQ(m_engine.calls_of("init"),
            std::vector<std::string>{"init -n demo -f /docs/req.md -d " + root.string()});
  EXPECT_TRUE(store::is_project(root / "demo-engineering"));
  EXPECT_FALSE(creation::in_flight.load());
}

TEST_F(CreateTest, RefusalsBeforeTheEngineRuns) {
  const Path root = folder("work");
  struct Case {
    std::string_view name;
    std::string project;
    std::string kind;
  };
  const Case cases[] = {
      {"blank", "   ", "emptyName"},
      {"a path", " a/b ", "ioError"},
      {"a parent", "..", "ioError"},
      {"a backslash", "a\\b", "ioError"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = creation::bootstrap(m_registry, c.project, "f", root, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), c.kind);
  }
  // The blank check comes first, even while another creation runs; the running one keeps its flag.
  creation::in_flight = true;
  EXPECT_EQ(creation::bootstrap(m_registry, " ", "f", root, {}).error().kind(), "emptyName");
  EXPECT_EQ(creation::bootstrap(m_registry, "x", "f", root, {}).error().kind(), "createInFlight");
  EXPECT_TRUE(creation::in_flight.load());
  EXPECT_FALSE(from_repository::in_flight.load());
  creation::in_flight = false;
  EXPECT_TRUE(m_engine.calls_of("init").empty());
}

TEST_F(CreateTest, EngineFailuresLeaveWhatItWrote) {
  const Path root = folder("work");
  m_engine.scenario("init", "stdout", "wrote half\n");
  m_engine.scenario("init", "stderr", "  broke  \n");
  m_engine.scenario("init", "exit", "1");
  auto failed = creation::bootstrap(m_registry, "demo", "f", root, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().serialize().dump(),
            R"({"data":{"code":"1","text":"wrote half\n\nbroke"},"kind":"initFailed","leftBehind":[],)"
            R"("message":"the engine could not start the governance and nothing was opened; what it wrote is left where it is: wrote half\n\nbroke"})");
  EXPECT_FALSE(creation::in_flight.load());

  m_engine.clear_scenario();
  m_engine.scenario("init", "project", "");
  auto nameless = creation::bootstrap(m_registry, "other", "f", root, {});
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error().to_string(), "the quillaret engine failed: el modelo de " +
                                              (root / "other-engineering").string() +
                                              " no declara nombre de proyecto, y no se inventa uno");
  EXPECT_TRUE(std::filesystem::exists(root / "other-engineering"));
  EXPECT_FALSE(store::is_project(root / "other-engineering"));
}

class FromRepositoryTest : public CreateTest {
 protected:
  git::testing::RepoWithOrigin m_origin;
};

TEST_F(FromRepositoryTest, ProbeAsksGitWithoutWritingAnything) {
  EXPECT_TRUE(from_repository::probe(" file://" + m_origin.origin.string() + " "));
  EXPECT_EQ(from_repository::probe("  ").error().kind(), "emptyUrl");
  auto unreachable = from_repository::probe("file://" + (m_home.path() / "nothing").string());
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().kind(), "repositoryUnreachable");
}

TEST_F(FromRepositoryTest, CloneAdoptAndCreateBeside) {
  const Path destination = m_home.path() / "work" / "demo";
  std::filesystem::create_directories(destination.parent_path());
  const std::string url = " file://user:secret@localhost" + m_origin.origin.string() + " ";
  m_engine.scenario("adopt", "project", "Demo");
  auto created = from_repository::bootstrap(m_registry, url, destination, {}, {});
  ASSERT_TRUE(created) << created.error().to_string();
  EXPECT_EQ(created->name, "Demo");
  EXPECT_EQ(created->root, (m_home.path() / "work" / "demo-engineering").string());
  EXPECT_EQ(created->source_repository, "file://localhost" + m_origin.origin.string());
  EXPECT_EQ(m_engine.calls_of("adopt"), std::vector<std::string>{"adopt -s " + destination.string()});
  EXPECT_TRUE(std::filesystem::exists(destination / "a.txt"));
  EXPECT_FALSE(from_repository::in_flight.load());
  EXPECT_EQ(from_repository::governance_root_of("/work/demo"), Path("/work/demo-engineering"));
  EXPECT_EQ(from_repository::governance_root_of("demo"), Path("./demo-engineering"));
}

TEST_F(FromRepositoryTest, RefusedDestinationsNeverRunGit) {
  const Path open_root = folder("open");
  write_file(store::declaration_path(open_root), R"({"id":"p","name":"P"})");
  ASSERT_TRUE(open(m_registry, open_root, {}));
  write_file(m_home.path() / "busy" / ".hidden", "x");
  auto known = from_repository::known_repositories(m_registry);
  ASSERT_TRUE(known);
  const std::string url = "file://" + m_origin.origin.string();
  struct Case {
    std::string_view name;
    Path destination;
    std::string kind;
  };
  const Case cases[] = {
      {"inside an open project", open_root / "sub" / "clone", "destinationInsideKnownRepository"},
      {"a folder with a hidden file", m_home.path() / "busy", "destinationNotEmpty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = from_repository::bootstrap(m_registry, url, c.destination, *known, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), c.kind);
  }
  EXPECT_FALSE(std::filesystem::exists(open_root / "sub"));
  EXPECT_TRUE(m_engine.calls_of("adopt").empty());
}

TEST_F(FromRepositoryTest, FailuresAfterTheCloneNameIt) {
  const Path destination = m_home.path() / "demo";
  m_engine.scenario("adopt", "project", "");
  auto nameless = from_repository::bootstrap(m_registry, "file://" + m_origin.origin.string(), destination, {}, {});
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error().kind(), "adoptFailed");
  EXPECT_EQ(nameless.error().data()["clone"], destination.string());
  EXPECT_EQ(nameless.error().data()["code"], "");
  EXPECT_EQ(nameless.error().data()["text"], "the quillaret engine failed: el modelo de " +
                                                 (m_home.path() / "demo-engineering").string() +
                                                 " no declara nombre de proyecto, y no se inventa uno");

  m_engine.clear_scenario();
  const Path failing = m_home.path() / "other";
  auto cloned = from_repository::bootstrap(m_registry, "file://" + (m_home.path() / "none").string(), failing, {}, {});
  ASSERT_FALSE(cloned);
  EXPECT_EQ(cloned.error().kind(), "cloneFailed");
  EXPECT_FALSE(std::filesystem::exists(failing));
}

}  // namespace
}  // namespace mq::projects
