/*
 * Runs the work source over HTTP against a test coordination server and a real git repository, so
 * claims, renewals, releases and deliveries are checked by what arrives at the server and what
 * stays on disk. Each test seeds the server with tasks, builds a source and then compares its
 * answers with the recorded requests, the lease file and the report. Faults set per route stand
 * for a server that refuses or replies badly. The last test needs neither server nor repository
 * and checks the rules for ids, commits and paths from a table.
 */
#include "worker/ombrisk_source.h"

#include <gtest/gtest.h>

#include <thread>

#include "git/test_repo.h"
#include "util/fs.h"
#include "worker/report.h"
#include "worker/testing/coordination_server.h"

namespace mq::worker::ombrisk {
namespace {

using mq::git::testing::git_ok;
using mq::git::testing::read_file;
using mq::git::testing::RepoWithOrigin;
using mq::git::testing::TempDir;
using testing::CoordinationServer;
using testing::header_names;
using testing::header_of;

// git ends its output with a line feed; it is cut off because the id is compared exactly and sent
// as the base commit.
std::string head_of(const std::filesystem::path& repo) {
  auto out = git_ok(repo, {"rev-parse", "HEAD"});
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

nlohmann::json inline_task(const std::string& base, nlohmann::json version) {
  return {{"id", "T-1"}, {"baseCommit", base}, {"version", std::move(version)}};
}

// One repository plays both governance clone and working repository, and the server starts only
// when a test calls start.
struct ServerSource : ::testing::Test {
  // Declared first for two reasons: base is read from it during construction, and the server,
  // destroyed before it, keeps its folder inside its temporary directory.
  RepoWithOrigin fixture;
  std::string base = head_of(fixture.repo);
  std::unique_ptr<CoordinationServer> server;

  // Keys in extra replace those of the seed. A second call resets the running server, which the
  // table of unusable claims relies on to count requests case by case.
  void start(nlohmann::json tasks, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json seed{{"tokens", {"tok"}}, {"leaseSeconds", 60}, {"tasks", std::move(tasks)}};
    seed.update(extra);
    if (server) return server->reset(seed);
    server = std::make_unique<CoordinationServer>(fixture.dir.path() / "server", seed);
  }
  // Each home has its own lease folder, so two homes behave like two machines that share nothing
  // but the server.
  std::filesystem::path leases(const std::string& home = "a") const { return fixture.dir.path() / home / "work"; }
  OmbriskWorkSource source(const std::string& home = "a") const {
    // The address is given with a "/" at its end, so the exact paths asserted below also cover
    // joining it to paths that begin with one.
    return OmbriskWorkSource("w-" + home, {"d1"}, fixture.repo, fixture.repo, leases(home), fixture.dir.path() / "tree",
                             std::make_shared<Http>(server->url() + "/", "tok"));
  }
  // Reads from disk on every call, so a test sees what was saved and not what the source
  // remembers. A failed read marks the test as failed and counts as no lease.
  std::optional<lease::LeaseFile> held(const std::string& home = "a") const {
    auto read = lease::read(leases(home), fixture.repo);
    EXPECT_TRUE(read);
    return read ? *read : std::nullopt;
  }
};

// When there is no claim it records a failure and returns an empty one, so the test goes on
// without reading a value that is not there.
port::Claim claimed(OmbriskWorkSource& source) {
  auto answer = source.claim();
  EXPECT_TRUE(answer) << answer.error().to_string();
  if (!answer || !std::holds_alternative<port::Claimed>(*answer)) {
    ADD_FAILURE() << "no claim";
    return {};
  }
  return std::get<port::Claimed>(*answer).claim;
}

TEST_F(ServerSource, ClaimRegistersClaimsAndFreezesTheInlineSpecification) {
  start({inline_task(base, {{"body", "Do it."},
                            {"number", 3},
                            {"criteria", {{{"id", "C1"}, {"text", "first"}}, {{"id", "C2"}, {"text", "second"}}}}})});
  auto made = source();
  const auto claim = claimed(made);
  EXPECT_EQ(claim.task_id, "T-1");
  EXPECT_EQ(claim.base, base);
  EXPECT_EQ(claim.delivery_key, "ombrisk-" + claim.lease.id);
  // The statement ends in a line feed after the last criterion; the criteria file checked below
  // does not.
  EXPECT_EQ(claim.statement, "Do it.\n\n- C1: first\n- C2: second\n");
  EXPECT_TRUE(claim.instructions.empty());
  // The task declares no hash, yet the specs and the lease are expected to carry one: the test
  // server computes it, and it must equal the one computed here from body and criteria.
  const std::string fingerprint = sha256_hex(canonical_pair("Do it.", {{"C1", "first"}, {"C2", "second"}}));
  ASSERT_EQ(claim.specs.size(), 2U);
  EXPECT_EQ(claim.specs[0], (port::FrozenSpec{"spec-v3.md", "Do it.", lease::digest("Do it."), fingerprint}));
  EXPECT_EQ(claim.specs[1], (port::FrozenSpec{"spec-v3-criteria.md", "- C1: first\n- C2: second",
                                              lease::digest("- C1: first\n- C2: second"), fingerprint}));

  const auto file = held();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->lease_id, claim.lease.id);
  EXPECT_EQ(file->delivery_key, claim.delivery_key);
  EXPECT_FALSE(file->run_id.empty());
  EXPECT_EQ(file->spec_hash, fingerprint);
  EXPECT_EQ(file->owner_instance, lease::instance_id());
  EXPECT_TRUE(file->expires_at);
  EXPECT_EQ(file->repo, fixture.repo.string());

  const auto requests = server->requests();
  // Exactly two, registration and claim: freezing an inline specification needs no further
  // request.
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0]["method"], "PUT");
  EXPECT_EQ(requests[0]["path"], "/workers/w-a");
  EXPECT_EQ(requests[0]["body"], R"({"domains":["d1"]})");
  EXPECT_EQ(requests[1]["path"], "/workers/w-a/claims");
  EXPECT_EQ(header_of(requests[1], "Authorization"), "Bearer tok");
  EXPECT_TRUE(header_of(requests[1], "Idempotency-Key").starts_with("claim-"));
  EXPECT_EQ(header_of(requests[1], "Content-Type"), "application/json");
  EXPECT_EQ(header_of(requests[1], "Expect"), "");
  // Headers added by the HTTP library are filtered out, leaving the worker's own to be compared,
  // including their order.
  std::vector<std::string> ours;
  for (const auto& name : header_names(requests[1])) {
    if (name == "Authorization" || name == "Idempotency-Key" || name == "Content-Type") ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Authorization", "Idempotency-Key", "Content-Type"}));

  // A lease in place: in flight, and nothing sent.
  auto again = made.claim();
  ASSERT_TRUE(again);
  ASSERT_TRUE(std::holds_alternative<port::InFlight>(*again));
  EXPECT_EQ(std::get<port::InFlight>(*again).task_id, "T-1");
  // The count has not moved from two, which shows that the second claim was answered from the
  // lease file alone.
  EXPECT_EQ(server->requests().size(), 2U);
}

// The worker registers even when nothing is waiting, hence two requests, and an answer of no work
// writes no lease.
TEST_F(ServerSource, NoWorkAfterRegistering) {
  start(nlohmann::json::array());
  auto made = source();
  auto answer = made.claim();
  ASSERT_TRUE(answer) << answer.error().to_string();
  EXPECT_TRUE(std::holds_alternative<port::NoWork>(*answer));
  EXPECT_EQ(server->requests().size(), 2U);
  EXPECT_FALSE(held());
}

// Each row spoils one thing, either in the task or through a fault on a route, and states the
// error and whether the claim must be given back. Release is expected exactly where the source has
// learned a usable claim id.
TEST_F(ServerSource, UnusableClaimsFailAndAreReleasedWhenTheyCanBe) {
  struct Case {
    std::string name;
    nlohmann::json task;  // null: the default inline task
    // Both empty when the spoiled part is in the task itself and the server behaves normally.
    std::string route, mode;
    std::string error;
    bool released;
  };
  const nlohmann::json plain = inline_task(base, {{"body", "b"}});
  // The mixed-case residence must still be taken as git; were it read as inline, the errors about
  // the clone would never appear.
  nlohmann::json git_task = inline_task(base, {{"residence", "Git"}, {"reference", {{"repository", "r"}, {"commit", "deadbeef"}, {"path", "s.md"}}}});
  nlohmann::json option_commit = git_task;
  // Has the shape of a git option. The row expects the ordinary "not in this governance clone"
  // error, which body_from_git gives before running git.
  option_commit["version"]["reference"]["commit"] = "--upload-pack=touch /tmp/x";
  nlohmann::json climbing = git_task;
  climbing["version"]["reference"]["path"] = "../outside.md";
  nlohmann::json empty_commit = git_task;
  empty_commit["version"]["residence"] = "GIT";
  empty_commit["version"]["reference"]["commit"] = "";
  nlohmann::json bad_claim = plain;
  // Unusable in a URL, so no release can be sent and the row expects none.
  bad_claim["claimId"] = "../../escape";
  nlohmann::json bad_run = plain;
  bad_run["runId"] = "run/1?x";
  nlohmann::json bad_base = plain;
  bad_base["baseCommit"] = "-n";
  // Kept short on purpose of matching: the loop looks for these as part of the message, not as the
  // whole of it.
  const std::string no_reference = "carries no usable reference";
  const std::string not_in_clone = "is not in this governance clone: commit '";
  const std::vector<Case> cases = {
      {"credential refused", plain, "register", "401", "the worker credential is not one the server accepts", false},
      {"server busy", plain, "claim", "503", "the server cannot serve right now", false},
      {"reply not JSON", plain, "claim", "nonjson", "the claim did not parse: ", false},
      {"reply too large", plain, "claim", "huge", "the claim did not parse: ", false},
      {"claim id unsafe", bad_claim, "", "", "claim id this worker cannot use safely", false},
      {"run id unsafe", bad_run, "", "", "run id this worker cannot use safely", true},
      {"git without reference", plain, "claim", "gitNoReference", no_reference, true},
      {"git with an empty commit", empty_commit, "", "", no_reference, true},
      {"commit not in the clone", git_task, "", "", not_in_clone + "deadbeef', path 's.md'", true},
      {"commit shaped as an option", option_commit, "", "", not_in_clone, true},
      {"path outside the clone", climbing, "", "", not_in_clone, true},
      {"fingerprint differs", plain, "claim", "badHash", "does not match the fingerprint it declares for it: it says 0000", true},
      {"base unknown", plain, "claim", "unknownCommit", "the base commit 'ffff", true},
      {"base shaped as an option", bad_base, "", "", "the base commit '-n' the server named is not in this repository", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting again gives each row a clean server, so one release means one release of this row.
    start({c.task});
    if (!c.route.empty()) server->fault(c.route, c.mode);
    auto made = source();
    auto answer = made.claim();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind(), "ioError");
    EXPECT_NE(answer.error().to_string().find(c.error), std::string::npos) << answer.error().to_string();
    const auto releases = server->requests_to("/claims/");
    ASSERT_EQ(releases.size(), c.released ? 1U : 0U);
    if (c.released) {
      // The error does not carry the claim id, so it is taken from the server's state, where this
      // row's claim is the only one.
      const auto claim_id = server->control("state")["claims"].begin().key();
      EXPECT_EQ(releases[0]["path"], "/claims/" + claim_id + "/release");
      EXPECT_EQ(header_of(releases[0], "Idempotency-Key"), "ombrisk-" + claim_id + "-release");
      // A null body shows that the release was sent with none.
      EXPECT_EQ(releases[0]["body"], nullptr);
    }
    // Holds for every row: take writes the lease only after all its checks.
    EXPECT_FALSE(held());
  }
}

// Two things fail: the fingerprint does not match, and giving the claim back is answered with 500.
// The caller sees the second, which tells it that the claim may still be taken on the server.
TEST_F(ServerSource, AFailedReleaseIsTheErrorReported) {
  start({inline_task(base, {{"body", "b"}})});
  server->fault("claim", "badHash");
  server->fault("release", "500");
  auto made = source();
  auto answer = made.claim();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().to_string(), "io error: the server answered 500");
}

// The file is edited in a later commit, so reading the tip of the branch would give the wrong
// text; only a read at the named commit gives "# One".
TEST_F(ServerSource, ASpecificationInGitIsReadAtItsCommitAndNamedAfterItsPath) {
  const auto commit = fixture.commit_file("specs/global/SPEC-GLOBAL-001.md", "# One\n");
  fixture.commit_file("specs/global/SPEC-GLOBAL-001.md", "# One, edited\n");
  // Computed with no criteria and with the final line feed, so a body trimmed on the way would
  // fail the comparison.
  const std::string hash = sha256_hex(canonical_pair("# One\n", {}));
  start({inline_task(base, {{"residence", "git"},
                            {"bodyHash", hash},
                            {"reference", {{"repository", "gov"}, {"commit", commit}, {"path", "specs/global/SPEC-GLOBAL-001.md"}}}})});
  auto made = source();
  const auto claim = claimed(made);
  ASSERT_EQ(claim.specs.size(), 1U);
  EXPECT_EQ(claim.specs[0].name, "SPEC-GLOBAL-001.md");
  EXPECT_EQ(claim.specs[0].text, "# One\n");
  // The field holds the declared fingerprint, not the git commit, which is found in the lease's
  // reference instead.
  EXPECT_EQ(claim.specs[0].commit, hash);
  EXPECT_EQ(claim.statement, "# One\n");
  const auto file = held();
  ASSERT_TRUE(file && file->spec_ref);
  EXPECT_EQ(*file->spec_ref, (lease::SpecRef{"gov", commit, "specs/global/SPEC-GLOBAL-001.md"}));
}

// Heartbeat and expiry are overwritten with marker values first, so each renewal shows which of
// the two it changed.
TEST_F(ServerSource, RenewMovesTheHeartbeatAndTheExpiryTheServerGives) {
  start({inline_task(base, {{"body", "b"}})});
  auto made = source();
  const auto claim = claimed(made);
  auto file = held();
  file->heartbeat = "2000-01-01T00:00:00Z";
  // Not a date at all: renew treats the expiry as plain text, so any marker will do.
  file->expires_at = "then";
  ASSERT_TRUE(lease::write(leases(), fixture.repo, *file));

  EXPECT_EQ(made.renew("other").error().to_string(), "io error: that claim is not the one in flight");
  ASSERT_TRUE(made.renew(claim.lease.id));
  EXPECT_NE(held()->heartbeat, "2000-01-01T00:00:00Z");
  EXPECT_NE(held()->expires_at, "then");

  (void)server->control("set", {{"renewWithoutExpiry", true}});
  // The marker is put back because the renewal before replaced it; with a reply that has no expiry
  // it must now survive.
  file = held();
  file->expires_at = "then";
  ASSERT_TRUE(lease::write(leases(), fixture.repo, *file));
  ASSERT_TRUE(made.renew(claim.lease.id));
  EXPECT_EQ(held()->expires_at, "then");

  server->fault("renew", "401");
  EXPECT_EQ(made.renew(claim.lease.id).error().to_string(), "io error: the worker credential is not one the server accepts");
  const auto renewals = server->requests_to("/claims/" + claim.lease.id + "/renew");
  // Three: the plain renewal, the one without expiry and the one refused with 401. The call with
  // "other" was stopped by the lease check.
  ASSERT_EQ(renewals.size(), 3U);
  // A renewal carries neither key nor body, so both headers must be absent.
  EXPECT_EQ(header_of(renewals[0], "Idempotency-Key"), "");
  EXPECT_EQ(header_of(renewals[0], "Content-Type"), "");

  ASSERT_TRUE(made.release(claim.lease.id, port::ReleaseReason::requested));
  // The release removed the lease file, so this error comes from the local check and not from the
  // server.
  EXPECT_EQ(made.renew(claim.lease.id).error().to_string(), "io error: there is no claim to renew");
}

// One finding of each of three classes, with the publishable one in the middle and without a
// summary. That position gives its key the ending "-finding-1", and the empty summary brings out
// the placeholder text.
port::Outcome outcome_of(const port::Claim& claim, port::TerminalState state) {
  using port::FindingClass;
  return port::Outcome{.produced = {"c1", "c2"},
                       .findings = {{.finding_class = FindingClass::specification_defect, .summary = "spec"},
                                    {.finding_class = FindingClass::implementation_defect, .summary = ""},
                                    {.finding_class = FindingClass::undeclared, .summary = "other"}},
                       .delivery_key = claim.delivery_key,
                       .facts = {.state = state}};
}

TEST_F(ServerSource, DeliverWritesTheReportPublishesDefectsAndSendsTheResult) {
  start({inline_task(base, {{"body", "b"}})});
  auto made = source();
  const auto claim = claimed(made);
  // Read now because a successful delivery removes the lease file.
  const auto run_id = held()->run_id;
  auto delivered = made.deliver(claim.lease.id, outcome_of(claim, port::TerminalState::approved));
  ASSERT_TRUE(delivered) << delivered.error().to_string();
  EXPECT_EQ(*delivered, claim.delivery_key);
  EXPECT_TRUE(made.last_report_written());
  EXPECT_FALSE(held());

  const auto findings = server->requests_to("/runs/");
  // Three findings go in and one comes out: the other two classes are not published.
  ASSERT_EQ(findings.size(), 1U);
  EXPECT_EQ(findings[0]["path"], "/runs/" + run_id + "/findings");
  // The number is the position in the full list, counted from 0, not the count of findings sent.
  EXPECT_EQ(header_of(findings[0], "Idempotency-Key"), claim.delivery_key + "-finding-1");
  EXPECT_EQ(findings[0]["body"], R"x({"category":"IMPLEMENTATION_DEFECT","summary":"(no summary)"})x");
  const auto results = server->requests_to("/claims/");
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0]["path"], "/claims/" + claim.lease.id + "/result");
  EXPECT_EQ(header_of(results[0], "Idempotency-Key"), claim.delivery_key);
  EXPECT_EQ(results[0]["body"], R"({"commits":["c1","c2"],"outcome":"APPROVED"})");

  const auto report = nlohmann::json::parse(read_file(report::path_for(fixture.repo, claim.delivery_key)));
  EXPECT_EQ(report["task"], "T-1");
  EXPECT_EQ(report["run"], run_id);
  EXPECT_EQ(report["record"], "notRead");
  // The local report keeps all three, including those the server was not told about.
  EXPECT_EQ(report["findings"].size(), 3U);
  // An inline specification has no path, so the report names it after the run.
  EXPECT_EQ(report["spec"][0]["name"], "run " + run_id);
  EXPECT_EQ(report["degradations"].size(), 5U);
}

// The same outcome is delivered twice, and the first result is refused. What has to survive in
// between is the lease file, without which the second call would find no claim to deliver against.
TEST_F(ServerSource, ARefusedResultKeepsTheLeaseAndTheRetrySendsTheSameKey) {
  start({inline_task(base, {{"body", "b"}})});
  auto made = source();
  const auto claim = claimed(made);
  // The fault strikes one request: the second delivery gets through without clearing it.
  server->fault("result", "409");
  auto refused = made.deliver(claim.lease.id, outcome_of(claim, port::TerminalState::not_converged));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "io error: the server refused: the lease or the idempotency key is in conflict");
  EXPECT_TRUE(held());
  ASSERT_TRUE(made.deliver(claim.lease.id, outcome_of(claim, port::TerminalState::not_converged)));
  EXPECT_FALSE(held());
  // The report was written by the first delivery and is left as it was.
  EXPECT_FALSE(made.last_report_written());
  const auto results = server->requests_to("/claims/" + claim.lease.id + "/result");
  ASSERT_EQ(results.size(), 2U);
  EXPECT_EQ(header_of(results[0], "Idempotency-Key"), header_of(results[1], "Idempotency-Key"));
  EXPECT_EQ(results[1]["body"], R"({"commits":["c1","c2"],"outcome":"NO_CONVERGENCE"})");
  // Two requests under one key leave a single result on the server.
  EXPECT_EQ(server->control("state")["results"].size(), 1U);
}

// The report is still written, but the only request about the claim is its release: no finding
// goes out although the outcome holds a publishable one.
TEST_F(ServerSource, ACancelledRunIsReleasedAndPublishesNothing) {
  start({inline_task(base, {{"body", "b"}})});
  auto made = source();
  const auto claim = claimed(made);
  ASSERT_TRUE(made.deliver(claim.lease.id, outcome_of(claim, port::TerminalState::cancelled)));
  EXPECT_TRUE(std::filesystem::exists(report::path_for(fixture.repo, claim.delivery_key)));
  EXPECT_TRUE(server->requests_to("/runs/").empty());
  const auto sent = server->requests_to("/claims/");
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0]["path"], "/claims/" + claim.lease.id + "/release");
  EXPECT_EQ(header_of(sent[0], "Idempotency-Key"), claim.delivery_key + "-release");
  EXPECT_FALSE(held());
}

// Covers both ways a release can fail. A wrong id changes nothing, while a refusal by the server
// is reported after the lease file has already gone.
TEST_F(ServerSource, ReleaseRemovesTheLeaseEvenWhenTheServerRefuses) {
  start({inline_task(base, {{"body", "b"}})});
  auto made = source();
  const auto claim = claimed(made);
  EXPECT_EQ(made.release("other", port::ReleaseReason::requested).error().to_string(),
            "io error: that claim is not the one in flight");
  EXPECT_TRUE(held());
  server->fault("release", "500");
  EXPECT_EQ(made.release(claim.lease.id, port::ReleaseReason::abandoned_without_record).error().to_string(),
            "io error: the server answered 500");
  EXPECT_FALSE(held());
  // With the file gone there is nothing left to deliver against, even though the server never
  // accepted the release.
  EXPECT_EQ(made.deliver(claim.lease.id, outcome_of(claim, port::TerminalState::approved)).error().to_string(),
            "io error: there is no claim to deliver against");
}

// The workers have separate homes and so cannot see each other's lease; only the server can keep
// them from holding the same task.
TEST_F(ServerSource, TwoWorkersNeverHoldOneTaskAtOnce) {
  start({inline_task(base, {{"body", "b"}})});
  auto first = source("a");
  auto second = source("b");
  // Each thread writes its own slot and both are joined before the slots are read, so no lock is
  // needed.
  std::expected<port::ClaimAnswer, CoreError> answers[2];
  std::thread one([&] { answers[0] = first.claim(); });
  std::thread two([&] { answers[1] = second.claim(); });
  one.join();
  two.join();
  ASSERT_TRUE(answers[0] && answers[1]);
  // Adds two truth values: 1 means that exactly one worker was granted the task, whichever was
  // faster.
  const int granted = std::holds_alternative<port::Claimed>(*answers[0]) + std::holds_alternative<port::Claimed>(*answers[1]);
  EXPECT_EQ(granted, 1);
  // Which worker won changes from run to run, so the rest of the test speaks of holder and other.
  auto& holder = std::holds_alternative<port::Claimed>(*answers[0]) ? first : second;
  auto& other = &holder == &first ? second : first;
  const auto lease_id = std::get<port::Claimed>(std::holds_alternative<port::Claimed>(*answers[0]) ? *answers[0] : *answers[1])
                            .claim.lease.id;

  // Renewed before it ran out, the claim outlives its first term.
  (void)server->control("advance", {{"seconds", 40}});
  // A lease lasts 60 seconds. Renewed at 40 it runs to 100, so at 80 it is past its first term and
  // still valid.
  ASSERT_TRUE(holder.renew(lease_id));
  (void)server->control("advance", {{"seconds", 40}});
  auto still = other.claim();
  ASSERT_TRUE(still);
  EXPECT_TRUE(std::holds_alternative<port::NoWork>(*still));

  // Left to expire, the task is granted again, and the old claim can no longer be renewed.
  (void)server->control("advance", {{"seconds", 61}});
  // Another 61 seconds bring the clock to 141, beyond 100, so the other worker is granted the task
  // under a new claim id.
  const auto taken = claimed(other);
  EXPECT_EQ(taken.task_id, "T-1");
  EXPECT_NE(taken.lease.id, lease_id);
  // The old holder's lease file still names the old claim, so its local checks pass and the
  // refusal comes from the server.
  EXPECT_EQ(holder.renew(lease_id).error().to_string(),
            "io error: the server refused: the lease or the idempotency key is in conflict");
}

// Every text is put to all three checks, since a value good for one use may be bad for another:
// "a/b" is a usable path but not an id.
TEST(ServerIds, OnlyPlainIdsCommitsAndPathsAreUsed) {
  struct Case {
    std::string text;
    bool id, commit, path;
  };
  // Several rows sit at the limits: 3 hexadecimal digits are too few for a commit, 64 pass and 65
  // do not, and 129 characters are too many for an id. A space or "#" is accepted in a path and
  // refused in an id, while a line feed is refused by all three.
  const std::vector<Case> cases = {
      {"claim-1", true, false, true},
      {"a.b_c:d-E9", true, false, true},
      {"deadbeef", true, true, true},
      {"DEADBEEF", true, true, true},
      {"abc", true, false, true},
      {std::string(64, 'a'), true, true, true},
      {std::string(65, 'a'), true, false, true},
      {std::string(129, 'a'), false, false, true},
      {"", false, false, false},
      {".hidden", false, false, true},
      {"-n", false, false, true},
      {"a/b", false, false, true},
      {"../x", false, false, false},
      {"a/../b", false, false, false},
      {"/etc/passwd", false, false, false},
      {"a b", false, false, true},
      {"a\nb", false, false, false},
      {"a#b", false, false, true},
      {"a..b.md", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(usable_id(c.text), c.id);
    EXPECT_EQ(usable_commit(c.text), c.commit);
    EXPECT_EQ(usable_path(c.text), c.path);
  }
}

}  // namespace
}  // namespace mq::worker::ombrisk
