// publication_start through the dispatcher, on real repositories with a bare origin, the engine
// stand-in and the stand-in coordination server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "git/test_repo.h"
#include "lib/testing/headless_app.h"
#include "preferences/preferences.h"
#include "publication/publication.h"
#include "worker/testing/coordination_server.h"
#include "worker/transport.h"

namespace mq::commands {
namespace {

using git::testing::git_ok;
using git::testing::write_file;

// Publishes real repositories and checks both the immediate answer and the steps reported
// afterwards. The command returns while the work goes on in another thread, so start() keeps the
// answer in m_state and transcript() polls the shell's events until the finish of that same
// operation appears. Call transcript() only after start() returned "ok", or it would look for an
// older operation or none. The steps run as stage, commit and push, followed by the documents when
// the residence is the coordination server.
class PublicationStart : public ::testing::Test {
 protected:
  // The app member is already built when this runs, so these variables reach only code that reads
  // the environment later, such as during a dispatch.
  void SetUp() override {
    // Copied into a string at once, because the pointer from getenv may stop being valid after
    // setenv.
    m_old_path = std::getenv("PATH");
    if (const char* home = std::getenv("QUILLARET_HOME")) m_old_home = home;
    ::setenv("PATH", (std::string(MQ_SOURCE_DIR) + "/tests/standins:" + m_old_path).c_str(), 1);
    ::setenv("QUILLARET_HOME", (m_fixture.dir.path() / "home").c_str(), 1);
    // Governed (the engine stand-in reads its state there), on a feature branch, clean.
    m_fixture.commit_file("model/state.json", "{}");
    // The branch starts from the commit that holds the engine state and has no upstream yet, which
    // is why the first push is expected with --set-upstream.
    git_ok(root(), {"checkout", "-q", "-b", "feature"});
  }
  // The environment belongs to the whole process, so changes left behind would reach the tests
  // that run next.
  void TearDown() override {
    ::setenv("PATH", m_old_path.c_str(), 1);
    ::setenv("QUILLARET_HOME", m_old_home.c_str(), 1);
  }
  const std::filesystem::path& root() const { return m_fixture.repo; }

  // An empty given means the fixture's repository. Without a message the key is left out
  // altogether, which differs from sending a blank one. A refusal becomes "err", its kind and its
  // message on one line, and leaves m_state untouched.
  std::string start(const std::optional<std::string>& message = std::nullopt, std::string given = "") {
    nlohmann::json arguments{{"root", given.empty() ? root().string() : given}};
    if (message) arguments["message"] = *message;
    const auto answered = m_app.dispatch("publication_start", arguments.dump());
    // Expects an error object: looking up kind in a bare JSON string would throw.
    if (!answered.resolved) return "err " + nlohmann::json::parse(answered.json)["kind"].get<std::string>() + " " +
                                   nlohmann::json::parse(answered.json)["message"].get<std::string>();
    m_state = nlohmann::json::parse(answered.json);
    return "ok";
  }

  // The events of the last started publication, once it finished, as short lines.
  std::vector<std::string> transcript() {
    // The limit only bounds a publication that hangs; a normal one returns on the first poll that
    // sees its finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::string> out;
    while (std::chrono::steady_clock::now() < deadline) {
      // Each poll rebuilds the list from all the events, so lines from the previous round must go
      // first or they would appear twice.
      out.clear();
      bool finished = false;
      for (const auto& emitted : m_app.shell().events()) {
        if (!emitted.event.starts_with("publication_")) continue;
        const auto& payload = emitted.payload;
        // One app can run several publications in a test, and their events stay in the same list;
        // the operation id picks out the last one started.
        if (payload["operationId"] != m_state["operationId"]) continue;
        EXPECT_EQ(payload["root"], m_state["root"]);
        EXPECT_EQ(payload["startedAt"], m_state["startedAt"]);
        // Raw command output is left out, so the lines do not depend on what git prints. A test
        // that needs it reads the events itself.
        if (emitted.event == "publication_output") continue;
        // Drops the 12 characters of "publication_", so publication_step becomes "step" and
        // publication_finished becomes "finished".
        std::string line = emitted.event.substr(12);
        for (auto it = payload.begin(); it != payload.end(); ++it) {
          if (it.key() == "root" || it.key() == "operationId" || it.key() == "startedAt") continue;
          // Strings are added without quotes and other values as JSON, giving lines such as "step
          // step=push outcome=ok code=0".
          line += " " + it.key() + "=" + (it->is_string() ? it->get<std::string>() : it->dump());
        }
        out.push_back(line);
        finished = finished || emitted.event == "publication_finished";
      }
      if (finished) return out;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A timeout records a failure but still returns the lines so far, so the caller's comparison
    // shows how far the publication got.
    ADD_FAILURE() << "the publication did not finish";
    return out;
  }

  // Cuts the line break that git prints after the hash, so the result can be compared directly.
  std::string origin_head(const std::string& branch) {
    auto out = git_ok(m_fixture.origin, {"rev-parse", branch});
    return out.substr(0, out.find('\n'));
  }

  // Declared before m_app, so the repositories are still on disk while the app is being destroyed.
  git::testing::RepoWithOrigin m_fixture;
  std::string m_old_path;
  std::string m_old_home;
  lib::testing::HeadlessApp m_app;
  // The answer of the last start that succeeded; its operationId, root and startedAt are what
  // transcript() matches against.
  nlohmann::json m_state;
};

using Lines = std::vector<std::string>;

// With a clean tree the message has no use: stage and commit are reported as skipped, without a
// started line, and the existing commit is pushed.
TEST_F(PublicationStart, ACleanFeatureBranchIsPushedWithItsUpstreamSet) {
  ASSERT_EQ(start("unused"), "ok");
  EXPECT_EQ(m_state["root"], root().string());
  EXPECT_EQ(m_state["residence"], "github");
  EXPECT_EQ(m_state["operationId"].get<std::string>().size(), 36U);
  EXPECT_EQ(m_state["startedAt"].get<std::string>().size(), 20U);
  EXPECT_EQ(transcript(), (Lines{"step step=stage outcome=skipped detail=nothing to stage",
                                 "step step=commit outcome=skipped detail=nothing staged to commit",
                                 "step step=push outcome=started command=git push --set-upstream origin feature",
                                 "step step=push outcome=ok code=0", "finished ok=true"}));
  EXPECT_EQ(origin_head("feature"), git_ok(root(), {"rev-parse", "HEAD"}).substr(0, 40));
  // Released before it finished: a second start is not busy, and now has an upstream.
  ASSERT_EQ(start(), "ok");
  // Index 2 follows the two skipped steps. The first push recorded the upstream, so this one needs
  // no extra arguments.
  EXPECT_EQ(transcript()[2], "step step=push outcome=started command=git push");
}

TEST_F(PublicationStart, ADirtyRootNeedsAMessageAndCommitsEverything) {
  write_file(root() / "new.txt", "untracked\n");
  // A missing message and a blank one are refused alike, and neither refusal keeps the root busy,
  // since the third start goes through.
  EXPECT_EQ(start(), "err emptyMessage the commit message is empty; nothing was committed");
  EXPECT_EQ(start("  "), "err emptyMessage the commit message is empty; nothing was committed");
  ASSERT_EQ(start("add it"), "ok");
  // The command is shown with its arguments joined by spaces and no quoting. The message was still
  // passed whole, as the subject "add it" in the origin confirms.
  EXPECT_EQ(transcript(), (Lines{"step step=stage outcome=started command=git add -A", "step step=stage outcome=ok code=0",
                                 "step step=commit outcome=started command=git commit -m add it",
                                 "step step=commit outcome=ok code=0",
                                 "step step=push outcome=started command=git push --set-upstream origin feature",
                                 "step step=push outcome=ok code=0", "finished ok=true"}));
  // Read from the origin rather than the working copy, which proves that the commit and the
  // untracked file were pushed.
  EXPECT_EQ(git_ok(m_fixture.origin, {"log", "-1", "--format=%s", "feature"}), "add it\n");
  EXPECT_EQ(git_ok(m_fixture.origin, {"show", "feature:new.txt"}), "untracked\n");
}

// Each refusal needs the repository in a different state, so the checkouts between them are part
// of the cases. The root must return to feature before the topology is tested.
TEST_F(PublicationStart, RefusalsBeforeAnythingRuns) {
  const std::string r = root().string();
  git_ok(root(), {"checkout", "-q", "main"});
  EXPECT_EQ(start(), "err publicationIntegrationBranch " + r + " is on 'main', an integration branch: this gesture never publishes one");
  git_ok(root(), {"checkout", "-q", "--detach"});
  EXPECT_EQ(start(), "err publicationDetachedHead " + r + " is on a detached HEAD: there is no branch to push");
  git_ok(root(), {"checkout", "-q", "feature"});
  const auto plain = m_fixture.dir.path() / "plain";
  std::filesystem::create_directories(plain);
  EXPECT_EQ(start(std::nullopt, plain.string()),
            "err publicationNotGovernance " + plain.string() + " is not a governance repository, so there is nothing to publish from it");
  write_file(root() / "topology.yaml", "residence: elsewhere\n");
  // Committed so that the tree stays clean; otherwise the missing message could be a reason to
  // refuse as well.
  git_ok(root(), {"add", "topology.yaml"});
  git_ok(root(), {"commit", "-qm", "t"});
  EXPECT_EQ(start(), "err topologyInvalid " + r + "/topology.yaml declares 'elsewhere', which is neither 'github' nor 'ombrisk'");
  // None of these left the root taken.
  EXPECT_TRUE(publication::claim_root(r));
  // Claims are not tied to an app, so the one taken by the check above has to be given back.
  publication::release(r);
}

// The claim is made with a trailing slash and the start without one, yet they collide, so both
// spellings count as the same root. Releasing without the slash frees it too.
TEST_F(PublicationStart, OneRootOnePublicationAtATime) {
  const std::string r = root().string();
  ASSERT_TRUE(publication::claim_root(r + "/"));
  EXPECT_EQ(start(), "err publicationBusy a publication is already running over " + r);
  publication::release(r);
  ASSERT_EQ(start(), "ok");
  EXPECT_EQ(transcript().back(), "finished ok=true");
}

TEST_F(PublicationStart, ARejectedPushEndsThePublication) {
  // Git runs pre-receive in the origin before accepting a push, and a non-zero exit rejects all of
  // it. The file must be executable or git ignores it, hence the permissions below.
  write_file(m_fixture.origin / "hooks" / "pre-receive", "#!/bin/sh\necho refused by the forge >&2\nexit 1\n");
  std::filesystem::permissions(m_fixture.origin / "hooks" / "pre-receive", std::filesystem::perms::owner_all);
  ASSERT_EQ(start(), "ok");
  EXPECT_EQ(transcript(), (Lines{"step step=stage outcome=skipped detail=nothing to stage",
                                 "step step=commit outcome=skipped detail=nothing staged to commit",
                                 "step step=push outcome=started command=git push --set-upstream origin feature",
                                 "step step=push outcome=failed code=1", "finished ok=false failedStep=push"}));
  // The hook's text arrives in publication_output, which transcript() skips, so the events are
  // searched directly once the publication has finished.
  bool told = false;
  for (const auto& emitted : m_app.shell().events()) {
    if (emitted.event == "publication_output" &&
        emitted.payload["data"].get<std::string>().find("refused by the forge") != std::string::npos) {
      told = true;
    }
  }
  EXPECT_TRUE(told);
}

// Declares the coordination server as the residence, so a publication goes on to register
// documents after the push. The base SetUp must run first, because the topology has to be
// committed on the feature branch it creates. The token file lies outside the repository and
// leaves the tree clean.
class ServerPublication : public PublicationStart {
 protected:
  void SetUp() override {
    PublicationStart::SetUp();
    m_fixture.commit_file("topology.yaml", "residence: ombrisk\n");
    m_token = m_fixture.dir.path() / "client-token";
    // The spaces and the line break are deliberate: the Authorization header checked further down
    // must carry the bare word.
    write_file(m_token, "  client\n");
  }
  // An empty optional leaves that setting undeclared, which is different from declaring it blank.
  void prefer(std::optional<std::string> url, std::optional<std::string> token_path) {
    preferences::Preferences chosen;
    chosen.ombrisk_url = std::move(url);
    chosen.ombrisk_client_token_path = std::move(token_path);
    ASSERT_TRUE(preferences::save(chosen));
  }
  std::filesystem::path m_token;
};

TEST_F(ServerPublication, TheServerMustBeDeclaredAndTheCredentialReadable) {
  struct Case {
    std::optional<std::string> url, token;
    std::string content;
    std::string expected;
  };
  const std::string token = m_token.string();
  // A blank url counts as undeclared, and a credential file holding only whitespace counts as
  // empty. In the last row plain http to a remote host is refused, while a loopback address over
  // http gets past this check in the unreachable server test.
  const std::vector<Case> cases = {
      {std::nullopt, token, "t", "err publicationServerUnconfigured this project's work lives on the server and the installation declares no url"},
      {"  ", token, "t", "err publicationServerUnconfigured this project's work lives on the server and the installation declares no url"},
      {"https://s", std::nullopt, "t",
       "err publicationServerUnconfigured this project's work lives on the server and the installation declares no clientTokenPath"},
      {"https://s", token, " \n", "err publicationClientTokenUnreadable the client credential at " + token + " cannot be read: the file is empty"},
      {"https://s", token + ".missing", "t",
       "err publicationClientTokenUnreadable the client credential at " + token + ".missing cannot be read: No such file or directory (os error 2)"},
      {"http://work.example.com", token, "t", "err ioError io error: the credential is only ever sent over https"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    prefer(c.url, c.token);
    // Written for every row, but the ".missing" row points at another path and so never reads it.
    write_file(m_token, c.content);
    const auto got = start();
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
    EXPECT_EQ(got.find("\nt"), std::string::npos);
  }
  // A refusal over the server settings must leave the root free, just like the earlier refusals.
  EXPECT_TRUE(publication::claim_root(root().string()));
  publication::release(root().string());
}

// One document per outcome. 001 has no version yet and is registered as version 1. 002 has the
// same fingerprint as the stored version, so it is unchanged although the commit differs. 003 is
// unknown to the server and skipped. 004 meets a different fingerprint stored for the very same
// commit, which is a conflict. Only that last one makes the publication fail.
TEST_F(ServerPublication, DocumentsAreRegisteredUnchangedAbsentOrConflicting) {
  const std::string one = "# One\n- **CA-1** first\n";
  const std::string two = "# Two\n";
  m_fixture.commit_file("specs/global/SPEC-GLOBAL-001.md", one);
  m_fixture.commit_file("specs/global/SPEC-GLOBAL-002-same.md", two);
  m_fixture.commit_file("specs/global/SPEC-GLOBAL-003.md", "# Three\n");
  // This is the last commit before publishing, so its hash is the one sent with the documents, and
  // the one version 6 of 004 must hold to conflict.
  const auto commit = m_fixture.commit_file("specs/global/SPEC-GLOBAL-004.md", "# Four\n");
  const auto unchanged = worker::ombrisk_client::fingerprint_of(two, {});
  worker::testing::CoordinationServer server(
      m_fixture.dir.path() / "server",
      {{"tokens", {"client"}},
       {"specifications",
        {{{"id", "s1"}, {"title", "SPEC-GLOBAL-001"}},
         {{"id", "s2"}, {"title", "SPEC-GLOBAL-002"}, {"versions", {{{"number", 1}, {"bodyHash", unchanged}, {"commit", "old"}}}}},
         {{"id", "s4"}, {"title", "SPEC-GLOBAL-004"}, {"versions", {{{"number", 6}, {"bodyHash", "other"}, {"commit", commit}}}}}}}});
  // The added slash checks that the url is joined cleanly: the requests must still arrive under
  // /specifications.
  prefer(server.url() + "/", m_token.string());
  ASSERT_EQ(start(), "ok");
  EXPECT_EQ(m_state["residence"], "ombrisk");
  const auto lines = transcript();
  ASSERT_GE(lines.size(), 4U);
  EXPECT_EQ(Lines(lines.begin() + 4, lines.end()),
            (Lines{"step step=document outcome=started path=specs/global/SPEC-GLOBAL-001.md",
                   "step step=document outcome=ok path=specs/global/SPEC-GLOBAL-001.md detail=SPEC-GLOBAL-001 registered as version 1",
                   "step step=document outcome=started path=specs/global/SPEC-GLOBAL-002-same.md",
                   "step step=document outcome=ok path=specs/global/SPEC-GLOBAL-002-same.md detail=SPEC-GLOBAL-002 unchanged",
                   "step step=document outcome=started path=specs/global/SPEC-GLOBAL-003.md",
                   "step step=document outcome=skipped path=specs/global/SPEC-GLOBAL-003.md detail=SPEC-GLOBAL-003 is not on the server",
                   "step step=document outcome=started path=specs/global/SPEC-GLOBAL-004.md",
                   "step step=document outcome=failed path=specs/global/SPEC-GLOBAL-004.md detail=SPEC-GLOBAL-004 conflicts: the "
                   "server holds version 6 for this commit",
                   "finished ok=false failedStep=document"}));
  // The path receives two requests, and the second one carries the registration.
  const auto posted = server.requests_to("/specifications/s1/versions");
  ASSERT_EQ(posted.size(), 2U);
  // The body is compared as text, with keys in the alphabetical order nlohmann::json gives them.
  // The line "- **CA-1** first" became a criterion with id CA-1 and text "first", which also
  // enters the fingerprint.
  EXPECT_EQ(posted[1]["body"], nlohmann::json({{"bodyHash", worker::ombrisk_client::fingerprint_of(one, {{"CA-1", "first"}})},
                                               {"commit", commit},
                                               {"criteria", {{{"id", "CA-1"}, {"text", "first"}}}}})
                                   .dump());
  EXPECT_EQ(worker::testing::header_of(posted[1], "Authorization"), "Bearer client");
}

TEST_F(ServerPublication, WithoutSpecificationsTheRootIsDoneAfterThePush) {
  worker::testing::CoordinationServer server(m_fixture.dir.path() / "server", {{"tokens", {"client"}}});
  prefer(server.url(), m_token.string());
  ASSERT_EQ(start(), "ok");
  EXPECT_EQ(transcript().back(), "finished ok=true");
  // The server is configured and running, yet with no documents to register it is not contacted at
  // all.
  EXPECT_TRUE(server.requests().empty());
}

// The start still answers "ok", since the server is first needed after the push. A failed document
// does not stop the next one from being tried.
TEST_F(ServerPublication, AnUnreachableServerFailsEveryDocument) {
  m_fixture.commit_file("specs/global/SPEC-GLOBAL-001.md", "a\n");
  m_fixture.commit_file("specs/global/SPEC-GLOBAL-002.md", "b\n");
  prefer("http://127.0.0.1:1", m_token.string());
  ASSERT_EQ(start(), "ok");
  const auto lines = transcript();
  // Four lines for stage, commit and push, two for each of the two documents, and the finish: 4 +
  // 4 + 1 = 9.
  ASSERT_EQ(lines.size(), 9U);
  // Only the start is compared, because the rest of the text depends on how the connection failed.
  EXPECT_TRUE(lines[5].starts_with("step step=document outcome=failed path=specs/global/SPEC-GLOBAL-001.md detail=SPEC-GLOBAL-001: io error: "))
      << lines[5];
  EXPECT_TRUE(lines[7].starts_with("step step=document outcome=failed path=specs/global/SPEC-GLOBAL-002.md detail=SPEC-GLOBAL-002: io error: "))
      << lines[7];
  EXPECT_EQ(lines[8], "finished ok=false failedStep=document");
}

}  // namespace
}  // namespace mq::commands
