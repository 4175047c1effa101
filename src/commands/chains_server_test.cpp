// Chains whose work lives on the coordination server, against its stand-in.
#include <memory>
#include <string>
#include <vector>

#include "commands/chains_test_fixture.h"
#include "worker/testing/coordination_server.h"

namespace mq::commands::chain_testing {
namespace {

class ServerChain : public ChainCommands {
 protected:
  void SetUp() override {
    ChainCommands::SetUp();
    write_file(gov_root() / "topology.yaml", "residence: ombrisk\n");
    // Cuts off the newline that git prints after the 40-digit commit id.
    const std::string base = git_ok(m_code.repo, {"rev-parse", "HEAD"}).substr(0, 40);
    const json seed{{"tokens", {"tok"}},
                    {"leaseSeconds", 60},
                    {"tasks",
                     {{{"id", "S-1"},
                       {"baseCommit", base},
                       {"version", {{"body", "Do it."}, {"number", 3}, {"criteria", {{{"id", "C1"}, {"text", "first"}}}}}}}}}};
    m_server = std::make_unique<worker::testing::CoordinationServer>(m_home.path() / "server", seed);
    // The same token as in the seed's list; use_server_runner passes this file's path on through
    // the preferences.
    write_file(m_home.path() / "worker-token", "tok\n");
  }
  void use_server_runner(const std::string& variables) {
    use_runner(variables);
    // Read back after use_runner and changed key by key, so the other settings in the file stay.
    auto preferences = json::parse(read_file(app_home() / "preferences.json"));
    preferences["ombriskUrl"] = m_server->url() + "/";
    preferences["ombriskTokenPath"] = (m_home.path() / "worker-token").string();
    preferences["ombriskDomains"] = json::array();
    write_file(app_home() / "preferences.json", preferences.dump());
  }
  // What was asked of the claim besides keeping it alive (the start's heartbeat and the
  // renewal's may come at any time).
  std::vector<nlohmann::json> claim_requests() {
    std::vector<nlohmann::json> asked;
    for (auto& request : m_server->requests_to("/claims/")) {
      if (!request["path"].get<std::string>().ends_with("/renew")) asked.push_back(std::move(request));
    }
    return asked;
  }
  std::vector<std::string> claim_ends() {
    std::vector<std::string> ends;
    for (const auto& request : claim_requests()) {
      const auto path = request["path"].get<std::string>();
      // Keeps what follows the last slash: a path ending in "/release" gives "release".
      ends.push_back(path.substr(path.rfind('/') + 1));
    }
    return ends;
  }
  std::unique_ptr<worker::testing::CoordinationServer> m_server;
};

TEST_F(ServerChain, TheFrozenSpecificationsTravelAndTheResultIsPosted) {
  use_server_runner("");
  const auto ordinal = thread_chain();
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  EXPECT_EQ(ending(*exit), R"({"code":0,"step":4})") << output(ordinal);
  const auto args = last_runner_args();
  std::vector<std::string> with;
  // The bound stops one short of the end, so a "--with" in last place is not followed past the
  // list.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--with") with.push_back(fs::path(args[i + 1].get<std::string>()).filename().string());
  }
  // The 3 in both file names is the version number given in the seed.
  EXPECT_TRUE(std::find(with.begin(), with.end(), "spec-v3.md") != with.end()) << args;
  EXPECT_TRUE(std::find(with.begin(), with.end(), "spec-v3-criteria.md") != with.end()) << args;
  EXPECT_EQ(claim_ends(), std::vector<std::string>{"result"});
  const auto results = claim_requests();
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(json::parse(results[0]["body"].get<std::string>())["outcome"], "APPROVED");
  EXPECT_FALSE(leases_left());
}

TEST_F(ServerChain, ACancelledRunReleasesTheClaim) {
  use_server_runner("MQ_VZK_WAIT=1");
  const auto ordinal = thread_chain();
  // The interrupt is held back until "started" shows in the output, so that it meets a chain in
  // progress.
  ASSERT_TRUE(wait_output(ordinal, "started"));
  EXPECT_EQ(m_app.dispatch("run_interrupt", R"({"threadId":"t1","kind":"vzk"})").json, "null");
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  // Ends at step 2 with code 12, where the finished chain above ends at step 4 with code 0.
  EXPECT_EQ(ending(*exit), R"({"code":12,"step":2})");
  EXPECT_EQ(claim_ends(), std::vector<std::string>{"release"});
  EXPECT_FALSE(leases_left());
}

}  // namespace
}  // namespace mq::commands::chain_testing
