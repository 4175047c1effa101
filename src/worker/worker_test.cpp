/*
 * Checks how the worker picks its residence from a topology file, keeps its lease file, writes a
 * delivery report, renews a lease in the background and lists its degradations. Files are written
 * in temporary folders, and many expectations fix exact text, since key order, null handling and
 * message positions are part of what is tested. Renewal runs against a counting source with real
 * sleeps, so its bounds leave room for scheduling. The degradation checks replace the git question
 * with functions that answer or stay silent, which also shows when nothing is asked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "git/test_repo.h"
#include "util/uuid.h"
#include "worker/lease.h"
#include "worker/renewal.h"
#include "worker/report.h"
#include "worker/select.h"

namespace mq::worker {
namespace {

using git::testing::TempDir;
using git::testing::write_file;

TEST(Residence, OfTheTopologyFile) {
  struct Case {
    std::optional<std::string> text;
    // Matched as a part of the result, because a refusal also carries the path of the temporary
    // folder.
    std::string expected;  // "github", "ombrisk" or the error's text
  };
  // The third case holds four near misses: a leading space, a leading tab, a space before the
  // colon and a capital R. None of them counts as the key, so the default stands. Another case has
  // an empty value first, and the later line with a value decides.
  const std::vector<Case> cases = {
      {std::nullopt, "github"},
      {"name: x\n", "github"},
      {" residence: ombrisk\n\tresidence: ombrisk\nresidence : ombrisk\nResidence: ombrisk\n", "github"},
      {"residence: 'ombrisk' # where\n", "ombrisk"},
      {"residence: \"'github'\"\n", "github"},
      {"residence:\nresidence: ombrisk\n", "ombrisk"},
      {"residence: ombrisk\r\n", "ombrisk"},
      {"residence: GitHub\n", "declares residence 'GitHub', and the only two are 'github' and 'ombrisk'"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // No text means no file at all, which is expected to give the same default as a file without
    // the key.
    if (c.text) write_file(dir.path() / "topology.yaml", *c.text);
    auto residence = select::residence_of(dir.path());
    const std::string got = residence ? std::string(select::to_string(*residence)) : residence.error().to_string();
    EXPECT_NE(got.find(c.expected), std::string::npos) << got;
    if (!residence) {
      // A refusal has to name the file the reader must correct.
      EXPECT_NE(got.find((dir.path() / "topology.yaml").string()), std::string::npos);
    }
  }
}

TEST(Lease, DigestsAndKeys) {
  EXPECT_EQ(lease::digest("abc"), "e71fa2190541574b");
  EXPECT_EQ(lease::digest(""), "cbf29ce484222325");
  TempDir dir;
  const auto folder = dir.path() / "Place";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directory_symlink(folder, dir.path() / "link");
  // A link and its target have to share one key, or the same folder could be leased twice under
  // two names.
  EXPECT_EQ(lease::key_for(dir.path() / "link"), lease::key_for(folder));
  // A step into a folder and back out through ".." does not change the key.
  EXPECT_EQ(lease::key_for(dir.path() / "PLACE" / ".." / "Place"), lease::key_for(folder));
  // For a path that does not exist the key is the digest of its lower-case form, and the folding
  // covers É as well as the ASCII letters.
  EXPECT_EQ(lease::key_for("/No/Such/ÉTÉ"), lease::digest("/no/such/été"));
  // A place not made yet under a linked parent keeps its key once it exists.
  const auto later = dir.path() / "link" / "tree";
  const auto before = lease::key_for(later);
  std::filesystem::create_directories(later);
  EXPECT_EQ(lease::key_for(later), before);
  EXPECT_EQ(identity::worker_id(folder), "morvaquentis-" + lease::key_for(folder));
  // The prefix with its hyphen is 13 characters and the key is 16 hex digits, which makes 29.
  EXPECT_EQ(identity::worker_id(folder).size(), 29U);
  EXPECT_TRUE(util::uuid::is_uuid(lease::instance_id()));
  // Comparing addresses shows that both calls return the same stored string, not an equal or
  // freshly made one.
  EXPECT_EQ(&lease::instance_id(), &lease::instance_id());
}

TEST(Lease, ReadWriteRemove) {
  TempDir dir;
  const auto folder = dir.path() / "work";
  const std::filesystem::path place = "/w/tree";
  // An absent lease is a success holding nothing; an error is kept for a file that exists but
  // cannot be read.
  EXPECT_EQ(lease::read(folder, place).value(), std::nullopt);
  lease::LeaseFile file{.lease_id = "l", .task_id = "t", .run_id = "r", .owner_instance = "o", .taken_at = "a",
                        .heartbeat = "h", .delivery_key = "k", .base = "b", .worktree = "/w/tree"};
  file.spec_ref = lease::SpecRef{.repository = "g", .commit = "c", .path = "p"};
  ASSERT_TRUE(lease::write(folder, place, file));
  EXPECT_EQ(lease::read(folder, place).value(), file);
  // The first 20 characters cover the brace, the line break, the two-space indent and the whole
  // leaseId line with its own break.
  EXPECT_EQ(git::testing::read_file(lease::path_for(folder, place)).substr(0, 20), "{\n  \"leaseId\": \"l\",\n");
  const auto path = lease::path_for(folder, place);
  // An unknown member is ignored and a missing repo reads as an empty string, so both of these
  // differences in the file are tolerated.
  write_file(path, R"({"leaseId":"l","taskId":"t","runId":"r","ownerInstance":"o","takenAt":"a","heartbeat":"h",
                       "deliveryKey":"k","base":"b","worktree":"w","extra":1})");
  EXPECT_EQ(lease::read(folder, place).value()->repo, "");
  // Here worktree is missing, and that field is required. The result must be an error, because
  // reporting no lease would let the folder be claimed over one that may still hold.
  write_file(path, R"({"leaseId":"l","taskId":"t","runId":"r","ownerInstance":"o","takenAt":"a","heartbeat":"h",
                       "deliveryKey":"k","base":"b"})");
  auto refused = lease::read(folder, place);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().to_string().find("cannot be read, so it is not safe to claim: missing field `worktree`"),
            std::string::npos);
  EXPECT_TRUE(lease::remove(folder, place));
  // Removing a lease that is already gone also succeeds, so a caller may repeat it.
  EXPECT_TRUE(lease::remove(folder, place));
}

TEST(Lease, FileBytesAndReadingMessages) {
  lease::LeaseFile file{.lease_id = "l", .task_id = "t", .run_id = "r", .owner_instance = "o", .taken_at = "a",
                        .heartbeat = "h", .delivery_key = "k", .base = "b", .worktree = "w"};
  // Unset optional fields are left out altogether, whereas repo is written even when empty. The
  // text ends at the brace, without a newline.
  EXPECT_EQ(lease::to_text(file), R"({
  "leaseId": "l",
  "taskId": "t",
  "runId": "r",
  "ownerInstance": "o",
  "takenAt": "a",
  "heartbeat": "h",
  "deliveryKey": "k",
  "base": "b",
  "worktree": "w",
  "repo": ""
})");
  file.repo = "g";
  file.expires_at = "e";
  file.spec_hash = "s";
  file.spec_ref = lease::SpecRef{.repository = "g", .commit = "c", .path = "p"};
  EXPECT_EQ(lease::to_text(file), R"({
  "leaseId": "l",
  "taskId": "t",
  "runId": "r",
  "ownerInstance": "o",
  "takenAt": "a",
  "heartbeat": "h",
  "deliveryKey": "k",
  "base": "b",
  "worktree": "w",
  "repo": "g",
  "expiresAt": "e",
  "specHash": "s",
  "specRef": {
    "repository": "g",
    "commit": "c",
    "path": "p"
  }
})");
  // Reading back the fullest form must give an equal value, nested specRef included.
  EXPECT_EQ(util::json::read_text<lease::LeaseFile>(lease::to_text(file)).value(), file);

  // These are 74 characters ending in a comma, so each case that uses them continues with its next
  // member, and the expected columns count on from there.
  constexpr std::string_view head = R"({"leaseId":"l","taskId":"t","runId":"r","ownerInstance":"o","takenAt":"a",)";
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view message;
  };
  // The columns are 1-based and mark where the reader stopped. A missing field is noticed at the
  // closing brace of its object: without heartbeat that is 74 + 18 + 11 + 14 + 1 = 118, and for
  // the path in specRef it is the inner brace at 175. A duplicate is noticed at the end of the
  // second key, and a wrong type at the last letter of null. In the first case several fields are
  // missing, and the one reported is the first in the lease's own order.
  const Case cases[] = {
      {"first missing in key order", R"({"worktree":"w","base":"b"})", "missing field `leaseId` at line 1 column 27"},
      {"no heartbeat", std::string(head) + R"("deliveryKey":"k","base":"b","worktree":"w"})",
       "missing field `heartbeat` at line 1 column 118"},
      {"base twice", std::string(head) + R"("heartbeat":"h","deliveryKey":"k","base":"b","base":"c","worktree":"w"})",
       "duplicate field `base` at line 1 column 125"},
      {"null repo", std::string(head) + R"("heartbeat":"h","deliveryKey":"k","base":"b","worktree":"w","repo":null})",
       "invalid type: null, expected a string at line 1 column 145"},
      {"spec reference without path",
       std::string(head) + R"("heartbeat":"h","deliveryKey":"k","base":"b","worktree":"w","specRef":{"repository":"g","commit":"c"}})",
       "missing field `path` at line 1 column 175"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = util::json::read_text<lease::LeaseFile>(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), c.message);
  }
}

TEST(Report, WrittenOnceWithNullsAndOneNewline) {
  TempDir dir;
  report::Report first{.task = "T1", .run = "R1", .delivered_at = "2025-01-01T00:00:00Z",
                       .state = port::TerminalState::approved, .base = "abc"};
  first.spec.push_back(report::SpecRecord::of(port::FrozenSpec{.name = "s.md", .text = "x", .digest = "d"}));
  first.findings.push_back(port::Finding{.finding_class = port::FindingClass::implementation_defect, .line = 3, .summary = "s"});
  first.degradations.push_back({"noConcurrency"});
  ASSERT_TRUE(report::write_once(dir.path(), "key", first).value());
  const auto path = report::path_for(dir.path(), "key");
  const auto text = git::testing::read_file(path);
  // ordered_json keeps the members in file order, where the plain json type would sort them, and
  // dump removes the layout. The comparison therefore fixes the order and the explicit nulls but
  // not the indentation. The specification's text "x" does not appear, only its name and digest.
  EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(),
            R"({"task":"T1","run":"R1","deliveredAt":"2025-01-01T00:00:00Z","state":"approved","base":"abc","produced":[],)"
            R"("spec":[{"name":"s.md","digest":"d","fromWorkingTree":true}],)"
            R"("findings":[{"class":"implementationDefect","line":3,"summary":"s"}],"degradations":[{"id":"noConcurrency"}],)"
            R"("attribution":null,"conclusion":null,"iterations":null,"attempts":null,"record":"notRead"})");
  // The brace right before the final newline shows that there is just one.
  EXPECT_EQ(text.substr(text.size() - 2), "}\n");
  report::Report second = first;
  second.task = "other";
  // A second write under the same key returns false and not an error, and the first report stays
  // byte for byte.
  EXPECT_FALSE(report::write_once(dir.path(), "key", second).value());
  EXPECT_EQ(git::testing::read_file(path), text);
  std::filesystem::create_directories(report::path_for(dir.path(), "folder"));
  // A folder standing at the report's path also counts as taken.
  EXPECT_FALSE(report::write_once(dir.path(), "folder", first).value());
}

struct CountingSource final : port::WorkSource {
  // Atomic because the renewal runs while the test's own thread sleeps and then reads the count.
  std::atomic<int> renewals{0};
  std::expected<port::ClaimAnswer, CoreError> claim() override { return port::NoWork{}; }
  std::expected<port::Lease, CoreError> renew(const std::string& id) override {
    ++renewals;
    // The first call fails on purpose; a renewal that gave up on an error would stay at a count of
    // 1.
    if (renewals == 1) return std::unexpected(CoreError::from_io(std::string("server away")));
    return port::Lease{.id = id};
  }
  std::expected<void, CoreError> release(const std::string&, port::ReleaseReason) override { return {}; }
  std::expected<std::string, CoreError> deliver(const std::string&, port::Outcome) override { return ""; }
  std::vector<port::Degradation> degradations() override { return {}; }
};

TEST(Renewal, RenewsEveryIntervalThroughFailuresAndStopsWithinAStep) {
  auto source = std::make_shared<CountingSource>();
  {
    auto renewal = renewal::Renewal::start(std::make_shared<select::Source>(source), "l",
                                           std::chrono::milliseconds(100), std::chrono::milliseconds(10));
    ASSERT_TRUE(renewal.running());
    // With an interval of 100 ms, renewals fall near 100, 200 and 300 ms, so three are expected.
    // The bounds of 2 and 4 allow for a slow or uneven scheduler.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
  }
  // The renewal was destroyed at the end of the block, so this count must be final.
  const int seen = source->renewals.load();
  EXPECT_GE(seen, 2);
  EXPECT_LE(seen, 4);
  // Longer than one interval, so a loop that was still alive would add at least one more.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(source->renewals.load(), seen);
  // Dropped during a long wait: back within about one step.
  const auto started = std::chrono::steady_clock::now();
  { auto renewal = renewal::Renewal::start(source, "l", std::chrono::seconds(20)); }
  // The interval is 20 seconds, so finishing in under half a second shows that destruction
  // interrupts the wait instead of sitting it out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace mq::worker

#include "worker/degradations.h"

namespace mq::worker {
namespace {

TEST(Degradations, OfARootByResidenceAndTheEnginesAnswer) {
  std::atomic<int> asked{0};
  const git::Ask answers = [&asked](const std::filesystem::path&, const std::string&) -> std::optional<std::string> {
    ++asked;
    return "doc";
  };
  const git::Ask silent = [](const std::filesystem::path&, const std::string&) -> std::optional<std::string> {
    return std::nullopt;
  };
  const std::vector<std::string> local{"noConcurrency", "noAutomaticMachineRecovery", "noSharedVisibility"};
  EXPECT_EQ(degradations_of(std::nullopt, answers, std::chrono::seconds(5)), local);
  // Without a root there is nothing to ask about, so only the fixed local list comes back.
  EXPECT_EQ(asked.load(), 0);
  TempDir dir;
  EXPECT_EQ(degradations_of(dir.path(), answers, std::chrono::seconds(5)), local);
  auto without = local;
  // A silent answer adds its entry at the end, after the three local ones.
  without.push_back("noRoleInstructions");
  EXPECT_EQ(degradations_of(dir.path(), silent, std::chrono::seconds(5)), without);
  write_file(dir.path() / "topology.yaml", "residence: elsewhere\n");
  // A residence that select would refuse is treated as local here and raises no error.
  EXPECT_EQ(degradations_of(dir.path(), answers, std::chrono::seconds(5)), local);
  write_file(dir.path() / "topology.yaml", "residence: ombrisk\n");
  // Reset because the earlier calls with a root may have counted; the zero checked below then
  // belongs to the ombrisk call alone.
  asked = 0;
  EXPECT_EQ(degradations_of(dir.path(), answers, std::chrono::seconds(5)).front(), "noServerNoWork");
  EXPECT_EQ(asked.load(), 0);
}

}  // namespace
}  // namespace mq::worker
