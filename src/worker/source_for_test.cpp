/*
 * Checks which work source source_for picks, and the message it gives when it cannot pick one.
 * Each case writes a topology file, saved preferences and a token file, then reduces the outcome
 * to "server", "local" or the error text. The fixture points QUILLARET_HOME into a temporary
 * folder first, so that the preferences saved here stay out of the real home.
 */
#include "worker/source_for.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "git/test_repo.h"
#include "preferences/preferences.h"

namespace mq::worker::select {
namespace {

using mq::git::testing::TempDir;
using mq::git::testing::write_file;

struct SourceFor : ::testing::Test {
  TempDir dir;
  std::string old_home;
  void SetUp() override {
    if (const char* home = std::getenv("QUILLARET_HOME")) old_home = home;
    ::setenv("QUILLARET_HOME", (dir.path() / "home").c_str(), 1);
  }
  void TearDown() override { ::setenv("QUILLARET_HOME", old_home.c_str(), 1); }
  // Writes the topology, or leaves it out when none is given, and asks for a source without
  // contacting a server.
  std::string chosen(const std::optional<std::string>& topology) {
    const auto root = dir.path() / "gov";
    std::filesystem::create_directories(root);
    // The folder is shared by all the cases, so the previous case's file has to go before one
    // without a topology runs.
    std::filesystem::remove(root / "topology.yaml");
    if (topology) write_file(root / "topology.yaml", *topology);
    auto source = source_for(root, dir.path() / "repo", dir.path() / "tree", git::Work{.task = "T"});
    if (!source) return source.error().to_string();
    // The returned type is the same for both residences, so the source is recognised by the number
    // of degradations it declares: five means the server.
    return source->degradations().size() == 5 ? "server" : "local";
  }
};

TEST_F(SourceFor, ByResidenceAndTheDeclaredServer) {
  struct Case {
    std::string name;
    std::optional<std::string> topology;
    std::optional<std::string> url, token_path;
    std::optional<std::string> token;  // written to the token file when set
    std::string expected;
  };
  const std::string token = (dir.path() / "worker-token").string();
  const std::string lives = "io error: this project declares that its work lives on the server, and this installation has no ";
  // The github case has a full server declaration and must still be local, so the residence alone
  // decides. "GitHub" is refused because the value is compared with its case.
  const std::vector<Case> cases = {
      {"no topology", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "local"},
      {"github", "residence: github\n", "https://s", token, "t", "local"},
      {"unknown residence", "residence: GitHub\n", "https://s", token, "t", "declares residence 'GitHub'"},
      {"no address", "residence: ombrisk\n", std::nullopt, token, "t", lives + "server address declared"},
      {"address of spaces", "residence: ombrisk\n", "   ", token, "t", lives + "server address declared"},
      {"no credential", "residence: ombrisk\n", "https://s", " ", "t", lives + "worker credential declared"},
      {"credential unreadable", "residence: ombrisk\n", "https://s", token + ".none", std::nullopt,
       "io error: the worker credential at " + token + ".none cannot be read: No such file or directory (os error 2)"},
      {"credential of white space", "residence: ombrisk\n", "https://s", token, " \n\t", "io error: the worker credential at " + token + " is empty"},
      {"credential in the clear", "residence: ombrisk\n", "http://work.example.com", token, "secret",
       "io error: the credential is only ever sent over https, or over http to this machine"},
      {"server", "residence: ombrisk\n", "https://work.example.com/", token, " secret\n", "server"},
      {"server on this machine", "residence: ombrisk\n", "http://127.0.0.1:9", token, "secret", "server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    preferences::Preferences chosen_preferences;
    chosen_preferences.ombrisk_url = c.url;
    chosen_preferences.ombrisk_token_path = c.token_path;
    // Must be saved before chosen runs, since source_for loads the preferences itself.
    ASSERT_TRUE(preferences::save(chosen_preferences));
    // Clears the previous case's token, so a case without one finds no file.
    std::filesystem::remove(token);
    if (c.token) write_file(token, *c.token);
    const auto got = chosen(c.topology);
    EXPECT_NE(got.find(c.expected), std::string::npos) << got;
    // Matters most for the address in the clear, where the credential has been read before the
    // refusal is worded.
    EXPECT_EQ(got.find("secret"), std::string::npos);
  }
}

}  // namespace
}  // namespace mq::worker::select
