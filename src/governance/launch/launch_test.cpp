// The launch calls of the engine: gate, run judge, launch-plan and launch-instructions argv and
// reports, and the lanes of a root, against the `quillaret` stand-in.
#include "governance/launch/instructions.h"
#include "governance/launch/plan.h"
#include "governance/testing/standin.h"
#include "util/json_write.h"

#include <gtest/gtest.h>

namespace mq::governance::launch {
namespace {

using testing::EngineStandIn;

const char* const two_sets = R"({"sets":[
  {"id":"single","name":"Single","roles":[{"role":"dev","display":"Developer"}]},
  {"id":"devops","roles":[{"role":"dev"},{"role":"ops","writes":["governed"],"maxReviewRoundsDefault":2}]}],
  "plan":{"roots":[{"repository":"app","role":"governed","path":"/w/app","exists":true,"isGit":true,
    "branch":"feat/x","lane":"feat","laneMatched":true},{"repository":"gov","role":"governance","path":"/w/gov"}],
  "threads":[{"role":"dev","display":"Developer"}]},
  "problems":[{"file":"roles.yaml","what":"warning","message":"old"}]})";

// The full text, with its "the quillaret engine failed: " prefix; `text("0")`, used further down,
// gives the message without it.
std::string message_of(const CoreError& error) { return error.to_string(); }

TEST(LaunchGate, EngineVersionDecides) {
  struct Case {
    std::string name;
    std::optional<std::string> version;  // none: no engine on the PATH
    std::string kind;                    // empty: ready
  };
  // In 0.8.12 the 8 is below the 9 of the minimum, and the larger 12 after it does not make up for
  // that. "0.9" has to count as 0.9.0, and a leading "v" must not matter.
  const Case cases[] = {
      {"absent", std::nullopt, "engineUnavailable"}, {"too old", "0.8.12", "engineTooOld"},
      {"short form", "0.9", ""},                     {"leading v", "v0.9.0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineStandIn engine(c.version ? EngineStandIn::Presence::present : EngineStandIn::Presence::absent);
    if (c.version) engine.scenario("version", "stdout", *c.version);
    auto gate = ready();
    if (c.kind.empty()) {
      EXPECT_TRUE(gate);
      // A passed gate holds no error, so the checks below must not run for it.
      continue;
    }
    ASSERT_FALSE(gate);
    EXPECT_EQ(gate.error().kind(), c.kind);
    // Both refusals carry the minimum, but the version found exists only when an engine answered.
    EXPECT_EQ(*gate.error().text("minimum"), "0.9.0");
    if (c.version) {
      EXPECT_EQ(*gate.error().text("found"), *c.version);
    }
    EXPECT_FALSE(plan_raw("/nowhere"));
    EXPECT_TRUE(engine.calls_of("launch-plan").empty());
  }
}

TEST(LaunchRun, JudgesTheExit) {
  struct Case {
    std::string name;
    std::optional<int> code;
    std::string err;
    std::string failure;  // empty: success
  };
  // Standard error is trimmed before it joins the message: "  word \n" ends it with ": word", and
  // blank text drops the colon as well. On exit 3 it is ignored, since that exit is an answer and
  // not a failure.
  const Case cases[] = {
      {"zero", 0, "", ""},
      {"three", 3, "ignored", ""},
      {"two with a word", 2, "  word \n", "the quillaret engine failed: `quillaret launch-plan` salió con 2: word"},
      {"two, blank stderr", 2, " \n", "the quillaret engine failed: `quillaret launch-plan` salió con 2"},
      {"signal", std::nullopt, "", "the quillaret engine failed: `quillaret launch-plan` salió con signal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    util::process::Output output;
    output.termination.exit_code = c.code;
    // A run ended by a signal has no exit code. The message then says "signal" in place of the
    // code, without the number 9.
    if (!c.code) output.termination.signal = 9;
    output.out = "{}";
    output.err = c.err;
    auto judged = run("launch-plan", output);
    if (!c.failure.empty()) {
      ASSERT_FALSE(judged);
      EXPECT_EQ(message_of(judged.error()), c.failure);
      continue;
    }
    ASSERT_TRUE(judged);
    // Two layers are checked: the outer result succeeds for both 0 and 3, while the inner value is
    // there only for 0.
    EXPECT_EQ(judged->has_value(), c.code == 0);
  }
}

TEST(LaunchPlanCall, PassesOptionsAsTheyAreGiven) {
  struct Case {
    std::string name;
    PlanOptions options;
    std::vector<std::string> tail;
  };
  // In the second row all four options are set but empty: set and id still yield a flag with an
  // empty argument, artifact and title yield nothing, so four arguments follow the fixed four. The
  // space in "/r x" must not split the root.
  const Case cases[] = {
      {"none", {}, {}},
      {"empty set and id, empty artifact and title", {.set = "", .artifact = "", .id = "", .title = ""},
       {"--set", "", "--id", ""}},
      {"all", {.set = "s", .artifact = "a b", .id = "d", .title = "T"},
       {"--set", "s", "--artifact", "a b", "--id", "d", "--title", "T"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> expected = {"launch-plan", "--json", "-d", "/r x"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(plan_args("/r x", c.options), expected);
  }
}

TEST(LaunchPlanCall, ReadsTheReportOrRefusesIt) {
  EngineStandIn engine;
  engine.scenario("launch-plan", "json", two_sets);
  auto report = plan("/w/gov", PlanOptions{.set = "single"});
  ASSERT_TRUE(report) << message_of(report.error());
  ASSERT_EQ(report->sets.size(), 2u);
  // The `ops` role of the `devops` set, the only one in `two_sets` with a default number of
  // rounds.
  EXPECT_EQ(report->sets[1].roles[1].max_review_rounds_default, 2u);
  ASSERT_TRUE(report->plan);
  EXPECT_EQ(report->plan->set_id, "single");
  // The `gov` root has no `branch` key, so the field keeps its empty default.
  EXPECT_EQ(report->plan->roots[1].branch, "");
  // Compares the exact text, which fixes the key order and shows what absent keys become: "" for
  // texts, [] for lists, false for the flag and null for the rounds.
  EXPECT_EQ(util::json::write(array_json(report->sets)),
            R"([{"id":"single","name":"Single","summary":"","roles":[{"role":"dev","display":"Developer","writes":[],)"
            R"("reads":[],"declaresSpecLevel":false,"maxReviewRoundsDefault":null}]},{"id":"devops","name":"","summary":"",)"
            R"("roles":[{"role":"dev","display":"","writes":[],"reads":[],"declaresSpecLevel":false,"maxReviewRoundsDefault":null},)"
            R"({"role":"ops","display":"","writes":["governed"],"reads":[],"declaresSpecLevel":false,"maxReviewRoundsDefault":2}]}])");

  struct Case {
    std::string name;
    std::string mode;
    std::string json;
    // Only a prefix, because the reader's own detail follows "no se pudo leer: ". The "exit 2" row
    // has no such tail and is compared whole below.
    std::string starts;  // of the message after "the quillaret engine failed: "
  };
  const Case cases[] = {
      {"exit 2", "fail", "", "`quillaret launch-plan` salió con 2: boom"},
      {"trailing text", "trailing", "", "la proyección de `quillaret launch-plan` no se pudo leer: "},
      {"duplicate key", "duplicate", "", "la proyección de `quillaret launch-plan` no se pudo leer: "},
      {"exists null", "exists-null", "", "la proyección de `quillaret launch-plan` no se pudo leer: "},
      {"root without repository", "", R"({"plan":{"roots":[{"path":"/x"}]}})",
       "la proyección de `quillaret launch-plan` no se pudo leer: "},
      {"another projection", "projection2", "",
       "`quillaret launch-plan` habla la proyección «launch-plan/2» y esta versión entiende «launch-plan/1»"},
      {"not governed", "ungoverned", "", "/w/gov is not a governance repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the mode of one row would still be set for the next, as rows with an empty
    // mode set none.
    engine.clear_scenario();
    // A row without JSON of its own gets the good report, so its mode alone must cause the
    // refusal.
    engine.scenario("launch-plan", "json", c.json.empty() ? std::string(two_sets) : c.json);
    if (!c.mode.empty()) engine.scenario("launch-plan", "mode", c.mode);
    auto refused = plan("/w/gov", PlanOptions{.set = "single"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), "engineFailed");
    const std::string text = *refused.error().text("0");
    EXPECT_EQ(text.substr(0, c.starts.size()), c.starts) << text;
    if (c.name == "exit 2") {
      EXPECT_EQ(text, c.starts);
    }
  }

  // The same mode that made `plan` fail above is a success without a value in `plan_raw`.
  engine.clear_scenario();
  engine.scenario("launch-plan", "mode", "ungoverned");
  auto raw = plan_raw("/w/gov");
  ASSERT_TRUE(raw);
  EXPECT_FALSE(*raw);

  // `projection` is the only key the report must have; sets, plan and problems stay empty.
  engine.clear_scenario();
  engine.scenario("launch-plan", "stdout", R"({"projection":"launch-plan/1"})");
  auto minimal = plan_raw("/w/gov");
  ASSERT_TRUE(minimal && *minimal);
  EXPECT_TRUE((*minimal)->sets.empty() && !(*minimal)->plan && (*minimal)->problems.empty());
}

TEST(LaunchPlanRecords, RoleSetsAndProblemsReadAndWriteEveryKey) {
  // The keys come in reverse order and are written back in table order, so the output does not
  // depend on the order of the input.
  auto set = util::json::read_text<RoleSet>(
      R"({"roles":[{"maxReviewRoundsDefault":3,"declaresSpecLevel":true,"reads":["r"],"writes":["w"],"display":"D",)"
      R"("role":"dev"}],"summary":"S","name":"N","id":"s"})");
  ASSERT_TRUE(set) << set.error().text();
  EXPECT_EQ(util::json::write(to_json(*set)),
            R"({"id":"s","name":"N","summary":"S","roles":[{"role":"dev","display":"D","writes":["w"],"reads":["r"],)"
            R"("declaresSpecLevel":true,"maxReviewRoundsDefault":3}]})");
  // The unknown key `x` is accepted when reading and is gone when writing.
  auto problem = util::json::read_text<EngineProblem>(R"({"message":"m","what":"w","file":"f","x":1})");
  ASSERT_TRUE(problem) << problem.error().text();
  EXPECT_EQ(util::json::write(to_json(*problem)), R"({"file":"f","what":"w","message":"m"})");

  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view message;
  };
  // The column is where the reader stopped: a missing field is noticed at the closing brace of its
  // object ({"name":"N"} is 12 characters long), a duplicate at the end of the second key, a wrong
  // value at its own end. Changing a text here moves its column.
  const Case cases[] = {
      {"set without id", R"({"name":"N"})", "missing field `id` at line 1 column 12"},
      {"role without its name", R"({"id":"s","roles":[{"display":"D"}]})", "missing field `role` at line 1 column 34"},
      {"role twice", R"({"id":"s","roles":[{"role":"a","role":"b"}]})", "duplicate field `role` at line 1 column 37"},
      {"null display", R"({"id":"s","roles":[{"role":"a","display":null}]})",
       "invalid type: null, expected a string at line 1 column 45"},
      {"negative rounds", R"({"id":"s","roles":[{"role":"a","maxReviewRoundsDefault":-1}]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 58"},
      {"summary twice", R"({"id":"s","summary":"a","summary":"b"})", "duplicate field `summary` at line 1 column 33"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = util::json::read_text<RoleSet>(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), c.message);
  }
  auto refused = util::json::read_text<EngineProblem>(R"({"file":"f","file":"g"})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "duplicate field `file` at line 1 column 18");
}

TEST(LaunchLanes, PicksTheFirstSetWithEveryRole) {
  struct Case {
    std::string name;
    std::vector<std::string> roles;
    std::optional<std::string> asked;  // the set of the second run; none: only one run
    std::size_t lanes;
  };
  // `single` has only `dev`, so asking for `ops` picks `devops`. Each name is looked up by itself,
  // so `ops` twice does not need two such roles in the set. `qa` is in neither set, which gives no
  // lanes and no error.
  const Case cases[] = {
      {"no roles: first set", {}, "single", 2},
      {"role of the second set", {"ops"}, "devops", 2},
      {"a name twice", {"ops", "dev", "ops"}, "devops", 2},
      {"no set has it", {"qa"}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineStandIn engine;
    engine.scenario("launch-plan", "json", two_sets);
    auto lanes = lanes_for("/w/gov", c.roles);
    ASSERT_TRUE(lanes) << message_of(lanes.error());
    EXPECT_EQ(lanes->size(), c.lanes);
    const auto calls = engine.calls_of("launch-plan");
    // The first run finds the set and the second asks for its plan; when no set fits, the second
    // must not happen.
    ASSERT_EQ(calls.size(), c.asked ? 2u : 1u);
    if (c.asked) {
      EXPECT_EQ(calls[1], "launch-plan --json -d /w/gov --set " + *c.asked);
    }
    if (c.lanes) {
      // Both planned roots give a lane entry, hence 2 above, though only `app` has a matched lane.
      EXPECT_EQ((*lanes)[0], (RepoLane{"app", "feat", true}));
    }
  }
  // A root that is not governed gives an empty list here, not an error.
  EngineStandIn engine;
  engine.scenario("launch-plan", "mode", "ungoverned");
  auto none = lanes_for("/w/gov", {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(LaunchInstructionsCall, BuildsItsArguments) {
  struct Case {
    std::string name;
    InstructionsRequest request;
    std::vector<std::string> expected;
  };
  // Without worktrees the flag stays, followed by an empty argument, and likewise for threads in
  // the second row. Zero review rounds are still a given number and must appear as "0".
  const Case cases[] = {
      {"two threads, no worktrees",
       {.root = "/g", .role_set_id = "s", .threads = {{"dev", "t1"}, {"ops", "t2"}}},
       {"launch-instructions", "--json", "-d", "/g", "--set", "s", "--threads", "dev=t1,ops=t2", "--worktree", ""}},
      {"empty set, review rounds 0",
       {.root = "/g", .worktrees = {{"app", "/w/a"}, {"gov", "/w/g"}}, .review_rounds = 0},
       {"launch-instructions", "--json", "-d", "/g", "--set", "", "--threads", "", "--worktree",
        "app=/w/a,gov=/w/g", "--review-rounds", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(instructions_args(c.request), c.expected);
  }
}

TEST(LaunchInstructionsCall, ReadsWhatTheEngineWrote) {
  EngineStandIn engine;
  const InstructionsRequest request{.root = "/w/gov", .role_set_id = "s", .threads = {{"dev", "t1"}}};
  auto report = instructions(request);
  ASSERT_TRUE(report) << message_of(report.error());
  ASSERT_TRUE(instructions_of(*report, "t1"));
  EXPECT_EQ(*instructions_of(*report, "t1"), (engine.folder() / "scenario" / "instructions" / "t1" / "dev.md").string());

  struct Case {
    std::string mode;
    std::string failure;  // empty: read, with no file for t1
  };
  // The first two modes give a readable report in which no file carries `t1`, so the lookup finds
  // nothing and the call still succeeds. An ungoverned root is an error here, unlike in
  // `plan_raw`.
  const Case cases[] = {
      {"others", ""},
      {"no-thread-id", ""},
      {"fail", "`quillaret launch-instructions` salió con 2: instructions refused"},
      {"ungoverned", "/w/gov is not a governance repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    engine.clear_scenario();
    engine.scenario("launch-instructions", "mode", c.mode);
    auto read = instructions(request);
    if (c.failure.empty()) {
      ASSERT_TRUE(read);
      EXPECT_FALSE(instructions_of(*read, "t1"));
      continue;
    }
    ASSERT_FALSE(read);
    EXPECT_EQ(*read.error().text("0"), c.failure);
  }
  // The report holds all it must, so it reads well and is refused for its projection alone.
  engine.clear_scenario();
  engine.scenario("launch-instructions", "stdout", R"({"projection":"launch-instructions/2"})");
  auto other = instructions(request);
  ASSERT_FALSE(other);
  EXPECT_EQ(*other.error().text("0"),
            "`quillaret launch-instructions` habla la proyección «launch-instructions/2» y esta versión entiende "
            "«launch-instructions/1»");
}

}  // namespace
}  // namespace mq::governance::launch
