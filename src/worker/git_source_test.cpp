#include "worker/git_source.h"

#include <gtest/gtest.h>

#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "worker/lease.h"

namespace mq::worker::git {
namespace {

using mq::git::testing::git_ok;
using mq::git::testing::read_file;
using mq::git::testing::RepoWithOrigin;
using mq::git::testing::write_file;

struct GitSource : ::testing::Test {
  RepoWithOrigin fixture;
  std::filesystem::path leases() const { return fixture.dir.path() / "work"; }
  std::filesystem::path tree() const { return fixture.dir.path() / "tree"; }
  // Using one repository for both roles lets a test compare the claim's base with the commit of
  // the frozen spec.
  GitWorkSource source(std::optional<std::string> spec = std::nullopt) {
    GitWorkSource made(fixture.repo, fixture.repo, leases(), Work{.task = "T-1", .statement = "", .worktree = tree(), .spec = spec});
    // The reviewer's empty answer is deliberate: the role counts as served but adds no document.
    made.set_ask([](const std::filesystem::path&, const std::string& role) -> std::optional<std::string> {
      return role == "developer" ? std::optional<std::string>("# developer\n") : std::optional<std::string>("");
    });
    return made;
  }
  port::Claim claimed(GitWorkSource& made) {
    auto answer = made.claim();
    EXPECT_TRUE(answer) << answer.error().to_string();
    // std::get throws if the claim was answered as in flight, so a test cannot go on with a claim
    // it did not get.
    return std::get<port::Claimed>(*answer).claim;
  }
};

TEST_F(GitSource, ClaimWritesTheLeaseAndFreezesTheSpecFromHead) {
  fixture.commit_file("spec/a.md", "committed spec");
  // The working copy now differs from the commit, so the text checked below shows which of the two
  // was frozen.
  write_file(fixture.repo / "spec" / "a.md", "edited");
  auto made = source("spec/a.md");
  // No claim has asked the engine yet, so the fourth degradation is still listed, at the end.
  EXPECT_EQ(made.degradations().back().id, "noRoleInstructions");
  const auto claim = claimed(made);
  EXPECT_EQ(claim.task_id, "T-1");
  EXPECT_EQ(claim.base, GitWorkSource::head(fixture.repo));
  // 18 characters of time stamp without colons, a dash and 8 of the run id. The Z is the last of
  // the stamp, at index 17.
  EXPECT_EQ(claim.delivery_key.size(), 27U);
  EXPECT_EQ(claim.delivery_key[17], 'Z');
  ASSERT_EQ(claim.specs.size(), 1U);
  EXPECT_EQ(claim.specs[0].text, "committed spec");
  EXPECT_EQ(claim.specs[0].name, "a.md");
  EXPECT_EQ(claim.specs[0].commit, claim.base);
  EXPECT_EQ(claim.specs[0].digest, lease::digest("committed spec"));
  // Two roles were asked, but the empty reviewer answer leaves only the developer's document.
  ASSERT_EQ(claim.instructions.size(), 1U);
  EXPECT_EQ(claim.instructions[0].name, "developer.md");
  // Down from four: both roles have now answered, the empty answer included.
  EXPECT_EQ(made.degradations().size(), 3U);
  const auto lease_file = lease::read(leases(), tree()).value();
  ASSERT_TRUE(lease_file);
  EXPECT_EQ(lease_file->lease_id, claim.lease.id);
  EXPECT_EQ(lease_file->owner_instance, lease::instance_id());
  // A second claim answers the one in flight and leaves the file alone.
  const auto before = read_file(lease::path_for(leases(), tree()));
  auto again = made.claim();
  ASSERT_TRUE(again);
  EXPECT_EQ(std::get<port::InFlight>(*again).task_id, "T-1");
  // Compares the whole file, so even a refreshed heartbeat would fail here.
  EXPECT_EQ(read_file(lease::path_for(leases(), tree())), before);
}

TEST_F(GitSource, SpecsFromTheWorkingTreeOnlyInsideTheRoot) {
  write_file(fixture.repo / "new.md", "draft");
  // The file was never committed, so git cannot show it and the working tree is read.
  auto draft = source("new.md").freeze();
  ASSERT_EQ(draft.size(), 1U);
  EXPECT_EQ(draft[0].commit, std::nullopt);
  EXPECT_TRUE(source("missing.md").freeze().empty());
  EXPECT_TRUE(source("").freeze().empty());
  write_file(fixture.dir.path() / "outside.md", "secret");
  // The file does exist, so the empty result comes from the confinement to the root and not from a
  // failed read.
  EXPECT_TRUE(source("../outside.md").freeze().empty());
}

TEST_F(GitSource, RenewReleaseAndDeliverCheckTheLease) {
  auto made = source();
  EXPECT_EQ(made.renew("x").error().to_string(), "io error: there is no lease to renew");
  EXPECT_TRUE(made.release("x", port::ReleaseReason::requested));  // nothing held: warned, fine
  const auto claim = claimed(made);
  EXPECT_EQ(made.renew("other").error().to_string(), "io error: that lease is not the one in flight");
  EXPECT_EQ(made.release("other", port::ReleaseReason::requested).error().to_string(),
            "io error: that lease is not the one in flight");
  EXPECT_TRUE(made.renew(claim.lease.id));
  // A run record with nested verdicts and a record.json.
  const auto record = tree() / ".vzk" / "runs" / "r";
  write_file(record / "state.json", "{}");
  // Values picked for the edges of the report. 5000000000 is above the 32-bit maximum and must
  // come out as 4294967295; wrapping would have given 705032704. The negative attempt number must
  // come out as null.
  write_file(record / "record.json",
             R"({"iterations_consumed": 5000000000, "conclusion": {"outcome": "APPROVED"}, "adapter": {"id": "claude"},
                 "attempts": [{"role": "developer", "iteration": 1, "attempt": -1}]})");
  // Neither entry names a class, and the second has no known member at all. Both must still
  // appear, as undeclared, the second with an empty summary.
  write_file(record / "1-reviewer" / "verdict.json", R"({"findings": [{"summary": "one", "line": 4}, {"x": 1}]})");
  // The facts carry only the end state, so the iterations, conclusion, adapter and attempts in the
  // report have to come from record.json.
  port::Outcome outcome{.produced = {"a.c"},
                        .findings = {port::Finding{.finding_class = port::FindingClass::implementation_defect, .summary = "given"}},
                        .delivery_key = claim.delivery_key,
                        .facts = port::RunFacts{.state = port::TerminalState::approved}};
  // A foreign id is refused and the lease stays, which the delivery right after it depends on.
  EXPECT_EQ(made.deliver("other", outcome).error().to_string(), "io error: that lease is not the one in flight");
  ASSERT_EQ(made.deliver(claim.lease.id, outcome).value(), claim.delivery_key);
  EXPECT_TRUE(made.last_report_written());
  const auto report = nlohmann::ordered_json::parse(read_file(fixture.repo / "work-reports" / (claim.delivery_key + ".json")));
  EXPECT_EQ(report["record"], "read");
  EXPECT_EQ(report["iterations"], 4294967295U);
  EXPECT_EQ(report["conclusion"].dump(), R"({"outcome":"APPROVED","cause":null})");
  EXPECT_EQ(report["attribution"]["adapter"], "claude");
  EXPECT_EQ(report["attempts"].dump(), R"([{"phase":"developer","iteration":1,"attempt":null,"cause":null}])");
  // Order matters: the finding given with the outcome comes first, then those from the verdict
  // file.
  EXPECT_EQ(report["findings"].dump(),
            R"([{"class":"implementationDefect","summary":"given"},{"class":"undeclared","line":4,"summary":"one"},{"class":"undeclared","summary":""}])");
  // Delivering gives up the lease, so repeating it with the same id finds nothing to deliver
  // against.
  EXPECT_EQ(lease::read(leases(), tree()).value(), std::nullopt);
  EXPECT_EQ(made.deliver(claim.lease.id, outcome).error().to_string(), "io error: there is no lease to deliver against");
}

TEST_F(GitSource, AStaleLeaseOfAnotherProcessIsTakenOver) {
  auto made = source();
  // The task id comes from a file anyone can write: it must not start a log line of its own.
  lease::LeaseFile old{.lease_id = "old", .task_id = "T-0\n[chain] FORGED", .run_id = "r", .owner_instance = "gone",
                       .taken_at = "2020-01-01T00:00:00Z", .heartbeat = "2020-01-01T00:00:00Z",
                       .delivery_key = "k", .base = "b", .worktree = tree().string()};
  ASSERT_TRUE(lease::write(leases(), tree(), old));
  ::testing::internal::CaptureStderr();
  const auto claim = claimed(made);
  // The line break in the task id must show as a backslash and an n, which keeps the warning on
  // one line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[worker] a stale lease of 'T-0\\n[chain] FORGED' (last heartbeat 2020-01-01T00:00:00Z) was taken over\n");
  EXPECT_EQ(lease::read(leases(), tree()).value()->lease_id, claim.lease.id);
  // A fresh lease of another process stays in flight.
  auto fresh = old;
  // Still a readable time, but in the future: its age is negative and so below the limit. This
  // separates a fresh heartbeat from an unreadable one.
  fresh.heartbeat = "2100-01-01T00:00:00Z";
  ASSERT_TRUE(lease::write(leases(), tree(), fresh));
  EXPECT_TRUE(std::holds_alternative<port::InFlight>(made.claim().value()));
}

// What the engine says on standard error goes into the log inside a line of ours: a line of it
// must neither pass for one of the program's own nor steer the terminal that shows the log.
TEST(EngineQuestions, WhatTheEngineSaysCannotPoseAsALogLine) {
  governance::testing::EngineStandIn engine;
  // Holds a line feed, an escape character that starts a terminal sequence, the Unicode line
  // separator and a right-to-left override.
  engine.scenario("skills", "stderr", "no such role\n[chain] FORGED: \x1b[2Kdone\u2028[worker] \u202Eko\n");
  engine.scenario("skills", "exit", "1");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ask_the_engine_within(engine.folder(), "developer"), std::nullopt);
  // The final line feed is missing from the expected text because the output is trimmed before it
  // is escaped; the inner one stays, escaped.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[worker] the engine does not serve the instruction document of 'developer': "
            "no such role\\n[chain] FORGED: \\u{1b}[2Kdone\\u{2028}[worker] \\u{202e}ko\n");
}

TEST(EngineQuestions, TheProbeWantsBothRolesInTime) {
  // Empty answers, to show that the probe asks whether a role was answered and not whether there
  // is text.
  const auto both = [](const std::filesystem::path&, const std::string&) -> std::optional<std::string> { return ""; };
  const auto one = [](const std::filesystem::path&, const std::string& role) -> std::optional<std::string> {
    if (role == "reviewer") return std::nullopt;
    return "x";
  };
  const auto slow = [](const std::filesystem::path&, const std::string&) -> std::optional<std::string> {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return "x";
  };
  EXPECT_TRUE(serves_role_instructions("/r", both, std::chrono::seconds(5)));
  EXPECT_FALSE(serves_role_instructions("/r", one, std::chrono::seconds(5)));
  // Each answer takes 500 ms against a limit of 50, so the probe gives up although both roles
  // would be served. Its thread goes on sleeping after the check, which is why it owns what it
  // uses.
  EXPECT_FALSE(serves_role_instructions("/r", slow, std::chrono::milliseconds(50)));
}

}  // namespace
}  // namespace mq::worker::git
