/*
 * These tests build run records in a temporary directory and check what the readers make of them,
 * from choosing the record to the JSON of the whole dossier. Most of the rules are packed into one
 * large record, where malformed entries sit beside good ones and must drop out without spoiling
 * them. Smaller tests cover a record without state.json, the clipping of text and the reading of a
 * trace's tail. The expected JSON is compared as text, so the order of its keys matters too.
 */
#include "runs/dossier.h"

#include <gtest/gtest.h>

#include "git/test_repo.h"

namespace mq::runs {
namespace {

using git::testing::TempDir;
using git::testing::write_file;

// Turns seconds since the epoch into a time point, so that a test can fix the reading time.
std::chrono::system_clock::time_point at(std::int64_t seconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

TEST(VzkRecord, TheGreatestRunHoldingAStateFileElseTheOlderLayout) {
  TempDir dir;
  const auto root = dir.path();
  EXPECT_EQ(vzk_record(root), std::nullopt);
  // A plain file in place of the older layout's directory is no record. It has to be removed
  // before a directory of that name can be made.
  write_file(root / ".vzk" / "run", "a plain file");
  EXPECT_EQ(vzk_record(root), std::nullopt);
  std::filesystem::remove(root / ".vzk" / "run");
  std::filesystem::create_directories(root / ".vzk" / "run");
  EXPECT_EQ(vzk_record(root), root / ".vzk" / "run");
  write_file(root / ".vzk" / "runs" / "a" / "state.json", "{}");
  // Directory b has the greater name but no state.json yet, so a is chosen; it wins once it gets
  // the file.
  std::filesystem::create_directories(root / ".vzk" / "runs" / "b");
  EXPECT_EQ(vzk_record(root), root / ".vzk" / "runs" / "a");
  write_file(root / ".vzk" / "runs" / "b" / "state.json", "{}");
  // Names are compared as text, so b is greater than ab, although ab is longer and was written
  // later.
  write_file(root / ".vzk" / "runs" / "ab" / "state.json", "{}");
  EXPECT_EQ(vzk_record(root), root / ".vzk" / "runs" / "b");
}

TEST(Dossier, ReadsPhasesInOrderWithVerdictsFindingsSpendAndSignals) {
  TempDir dir;
  const auto record = dir.path() / ".vzk" / "runs" / "r1";
  // The second entry for iteration 2 replaces OLD, and entries that lack an iteration, a role or a
  // criterion are there to be passed over.
  write_file(record / "state.json", R"({
    "shape": "duo", "ceiling": 3, "outcome": "",
    "history": [{"iteration": 2, "verdict": "OLD"}, {"verdict": "skipped"},
                {"iteration": 2, "verdict": "CHANGES", "blocking": [{"criterion": "C1"}, {"x": 1}]}],
    "spend": [{"iteration": 1, "role": "Developer", "cost_usd": 1.5, "duration_ms": 10, "turns": 2},
              {"role": "architect", "turns": 9}],
    "launch": {"profile": {"id": "fast"}, "adapter_id": "claude", "adapter_version": "1",
               "roles": [{"role": "architect", "model": "m1"}, {"model": "lost"}]}})");
  // Five of these ten are phases. The others fail on an unknown role, an iteration that is not a
  // number, an empty attempt, a minus sign and a capital letter.
  for (const char* name : {"2-reviewer", "1-developer", "1-architect", "2-developer.1", "2-developer", "1-transcriber",
                           "x-developer", "1-developer.", "-1-developer", "1-Developer"}) {
    std::filesystem::create_directories(record / name);
  }
  std::filesystem::create_directories(record / "+3-architect");
  write_file(record / "1-architect" / "spec.json", "{}");
  write_file(record / "1-developer" / "report.json", "{}");
  // Spend from state.json wins over the trace's result line.
  write_file(record / "1-developer" / "stdout.log", "x\n{\"type\": \"result\", \"num_turns\": 99}\n");
  // Only C1 is in the blocking list of iteration 2, and the bare 7 tests an item that is not an
  // object.
  write_file(record / "2-reviewer" / "verdict.json",
             R"({"findings": [{"criterion": "C1", "severity": "high", "line": 4}, {"criterion": "C2"}, 7]})");
  // The first line is always dropped from a tail, so the result line has to come second. The last
  // line has no newline and must still be read.
  write_file(record / "2-developer" / "stdout.log",
             "cut line\n"
             "{\"type\": \"result\", \"total_cost_usd\": 0.25}\n"
             "not json\r\n"
             "{\"type\": \"system\", \"subtype\": \"task_started\", \"description\": \"sub\"}\n"
             "{\"type\": \"assistant\", \"message\": {\"content\": [{\"type\": \"text\", \"text\": \"  two\\n   words \"},"
             " {\"type\": \"tool_use\", \"name\": \"Read\", \"input\": {\"pattern\": \"p\", \"command\": \"c\"}}]}}");
  write_file(record / "2-developer.1" / "stdout.log", "only the first line\n");

  const auto state = dossier::read(dir.path(), std::chrono::system_clock::now());
  ASSERT_TRUE(state.has_dossier);
  EXPECT_EQ(state.shape, "duo");
  EXPECT_EQ(state.ceiling, 3U);
  EXPECT_EQ(state.outcome, std::nullopt);
  std::vector<std::string> order;
  for (const auto& phase : state.phases) order.push_back(phase.dir);
  // The attempt sorts before the role: both first attempts of iteration 2 come ahead of
  // 2-developer.1. The plus sign is accepted and read as iteration 3.
  EXPECT_EQ(order, (std::vector<std::string>{"1-architect", "1-developer", "2-developer", "2-reviewer",
                                             "2-developer.1", "+3-architect"}));
  const auto& developer = state.phases[1];
  EXPECT_FALSE(developer.live);
  // The 99 turns of the trace must not show up here.
  EXPECT_EQ(developer.spend, (dossier::VzkSpend{.cost_usd = 1.5, .duration_ms = 10, .turns = 2}));
  EXPECT_EQ(developer.now, std::nullopt);
  const auto& live = state.phases[2];
  EXPECT_TRUE(live.live);
  // This is a developer phase; it gets the verdict through its iteration.
  EXPECT_EQ(live.verdict, "CHANGES");
  EXPECT_EQ(live.spend, (dossier::VzkSpend{.cost_usd = 0.25}));
  ASSERT_TRUE(live.now);
  EXPECT_EQ(live.now->last_text, "two words");
  EXPECT_EQ(live.now->last_subagent, "sub");
  // The input also has a command, but the pattern is looked for first.
  EXPECT_EQ(live.now->last_tool, (dossier::LastTool{.name = "Read", .hint = "p"}));
  EXPECT_FALSE(live.now->no_signal);
  EXPECT_TRUE(live.now->silent_for_ms);
  const auto& reviewer = state.phases[3];
  EXPECT_FALSE(reviewer.live);
  ASSERT_EQ(reviewer.findings.size(), 3U);
  EXPECT_TRUE(reviewer.findings[0].blocking);
  EXPECT_EQ(reviewer.findings[0].line, 4U);
  EXPECT_FALSE(reviewer.findings[1].blocking);
  EXPECT_EQ(reviewer.findings[2], dossier::Finding{});
  const auto& quiet = state.phases[4];
  ASSERT_TRUE(quiet.now);
  // Its single line is dropped, so no signal is left, yet the trace's modification time is enough
  // for a value to exist.
  EXPECT_TRUE(quiet.now->no_signal);
  // No trace at all: nothing is known.
  EXPECT_EQ(state.phases[5].now, std::nullopt);
  EXPECT_EQ(state.phases[5].iteration, 3U);
  // The sum is 1.5 from state.json plus 0.25 from the trace. The architect's 9 turns are left out
  // because that entry has no iteration.
  EXPECT_EQ(state.total, (dossier::VzkSpend{.cost_usd = 1.75, .duration_ms = 10, .turns = 2}));
  ASSERT_TRUE(state.launch);
  EXPECT_EQ(nlohmann::ordered_json(state).at("launch").dump(),
            R"({"profile":"fast","phases":[{"phase":"architect","adapter":"claude","adapterVersion":"1","model":"m1"}]})");
}

TEST(Dossier, AnOlderRecordWithoutStateAndTheReadingTime) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / ".vzk" / "run" / "1-architect");
  const auto state = dossier::read(dir.path(), at(1709622489));  // 2024-03-05T07:08:09Z
  EXPECT_TRUE(state.has_dossier);
  EXPECT_EQ(state.read_at, "2024-03-05T07:08:09Z");
  EXPECT_EQ(nlohmann::ordered_json(state).dump(),
            R"({"hasDossier":true,"phases":[{"dir":"1-architect","iteration":1,"role":"architect","attempt":0,"live":true,"findings":[]}],"readAt":"2024-03-05T07:08:09Z"})");
  // A directory that does not exist gives an empty dossier, and a reading time before the epoch is
  // shown as the epoch itself.
  EXPECT_EQ(nlohmann::ordered_json(dossier::read(dir.path() / "none", at(-5))).dump(),
            R"({"hasDossier":false,"phases":[],"readAt":"1970-01-01T00:00:00Z"})");
}

TEST(Dossier, ClipsCountCharacters) {
  EXPECT_EQ(dossier::clip("ééé", 3), "ééé");
  // Each é takes two bytes in UTF-8, so a limit counted in bytes would cut sooner. The ellipsis
  // comes on top of the limit, giving four characters.
  EXPECT_EQ(dossier::clip("éééé", 3), "ééé…");
  EXPECT_EQ(dossier::clip(std::string(500, 'a'), 400), std::string(400, 'a') + "…");
}

TEST(Dossier, TheTailIsTheLast256KiBWithoutItsFirstLine) {
  TempDir dir;
  const auto file = dir.path() / "stdout.log";
  // With the six bytes added below, the file has 300006 bytes and reading starts at 37862, inside
  // the long line, whose remainder is dropped.
  std::string text(300000, 'a');
  text += "\nlast\n";
  write_file(file, text);
  EXPECT_EQ(dossier::tail_lines(file), (std::vector<std::string>{"last"}));
  // A short file read from its start loses its first line as well.
  write_file(file, "one\r\ntwo\r\nthree");
  EXPECT_EQ(dossier::tail_lines(file), (std::vector<std::string>{"two", "three"}));
}

}  // namespace
}  // namespace mq::runs
