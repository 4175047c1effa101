// The worker and publication commands through the dispatcher.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "git/test_repo.h"
#include "lib/testing/headless_app.h"

namespace mq::commands {
namespace {

class PublicationCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    m_old_path = std::getenv("PATH");
    ::setenv("PATH", (std::string(MQ_SOURCE_DIR) + "/tests/standins:" + m_old_path).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", m_old_path.c_str(), 1); }
  std::string call(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }

  std::string m_old_path;
  git::testing::TempDir m_dir;
  lib::testing::HeadlessApp m_app;
};

// An empty governance string counts as no root at all. Once the folder's topology.yaml declares
// ombrisk, the same command gives a different list.
TEST_F(PublicationCommands, WorkerDegradationsWithoutARootAskNothing) {
  EXPECT_EQ(call("worker_degradations", R"({"governance":""})"),
            R"(ok ["noConcurrency","noAutomaticMachineRecovery","noSharedVisibility"])");
  git::testing::write_file(m_dir.path() / "topology.yaml", "residence: ombrisk\n");
  EXPECT_EQ(call("worker_degradations", nlohmann::json{{"governance", m_dir.path().string()}}.dump()),
            R"(ok ["noServerNoWork","specificationLivesOnTheServer","retryFromScratch","undeclaredFindingsStayLocal","noRoleInstructions"])");
}

// The folder is left empty, so the cache has no model for it. The command still resolves, with the
// empty topology instead of an error.
TEST_F(PublicationCommands, TheTopologyOfAFolderTheEngineDoesNotGovernIsEmpty) {
  EXPECT_EQ(call("root_topology", nlohmann::json{{"root", m_dir.path().string()}}.dump()),
            R"(ok {"governanceRoot":"","path":"","present":false,"residence":"github","origin":"default","declared":null})");
}

}  // namespace
}  // namespace mq::commands
