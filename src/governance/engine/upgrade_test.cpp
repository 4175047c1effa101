// Tests of the upgrade report and write, init and adopt against the stand-in.
#include "governance/engine/upgrade.h"
#include "governance/testing/standin.h"

#include <gtest/gtest.h>

namespace mq::governance::engine {
namespace {

namespace fs = std::filesystem;
using testing::EngineStandIn;
using testing::error_detail;

// `projection` is the one field a report cannot do without: with nothing else in the text, the
// result must equal a default-built UpgradeReport. A new field in the report therefore has to be
// optional for the reader, or the first check here fails.
TEST(UpgradeReportReading, ReadsStrictlyWithDefaults) {
  // The space after the closing brace belongs to the check: trailing blanks are accepted, while
  // the "text after" case below is refused for its `x`.
  auto minimal = read_upgrade_report(R"({"projection":"upgrade/1"} )");
  ASSERT_TRUE(minimal.has_value());
  EXPECT_EQ(*minimal, UpgradeReport{.projection = "upgrade/1"});

  // The unknown keys sit at two depths, `x` at the top and `y` inside a change, and both must be
  // skipped without disturbing the known fields around them.
  auto full = read_upgrade_report(
      R"({"projection":"upgrade/1","from":"0.1.0","stamped":true,"to":"0.25.0","behind":true,"x":[null],)"
      R"("steps":[{"to":"0.2.0","adr":["ADR-7"],"title":"t","changes":[{"file":"a.yaml","what":"w","y":1}]}],)"
      R"("regenerate":[{"file":"b.md","why":"prose"}],"tree":{"git":true,"dirty":true,"entries":["M a"]}})");
  ASSERT_TRUE(full.has_value()) << full.error().text();
  EXPECT_EQ(full->steps.at(0).adr, std::vector<std::string>{"ADR-7"});
  EXPECT_EQ(full->steps.at(0).changes.at(0), (UpgradeChange{"a.yaml", "w"}));
  EXPECT_EQ(full->regenerate.at(0), (UpgradeRegenerate{"b.md", "prose"}));
  EXPECT_EQ(full->tree, (UpgradeTree{.git = true, .dirty = true, .entries = {"M a"}}));

  // `message` is compared whole because it carries no position; the longer text of an error adds
  // the line and column.
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // An absent `from` or `tree` takes its default, but an explicit null is an error, so null and
  // absent are not the same thing here. The nested cases show that a step needs `to`, and that a
  // change and a regenerate entry each need `file`.
  const Case cases[] = {
      {"no projection", R"({"from":"x"})", "missing field `projection`"},
      {"null optional", R"({"projection":"upgrade/1","from":null})", "invalid type: null, expected a string"},
      {"null tree", R"({"projection":"upgrade/1","tree":null})", "invalid type: null, expected struct UpgradeTree"},
      {"step without to", R"({"projection":"upgrade/1","steps":[{"title":"t"}]})", "missing field `to`"},
      {"change without file", R"({"projection":"upgrade/1","steps":[{"to":"1","changes":[{}]}]})",
       "missing field `file`"},
      {"regenerate without file", R"({"projection":"upgrade/1","regenerate":[{"why":"w"}]})",
       "missing field `file`"},
      {"twice", R"({"projection":"upgrade/1","behind":true,"behind":false})", "duplicate field `behind`"},
      {"text after", R"({"projection":"upgrade/1"} x)", "trailing characters"},
  };
  // An ASSERT that fails leaves the whole test, so the cases after it do not run; a wrong message
  // only marks its own case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_upgrade_report(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.message);
  }
}

// Each stream is trimmed on its own, and the blank line between them appears only when both have
// something left. So " done \n" with "warn\n" gives "done\n\nwarn", while two streams of mere
// whitespace give an empty text.
TEST(UpgradeOperations, EngineRunTextJoinsBothStreams) {
  struct Case {
    std::string out;
    std::string err;
    std::string text;
  };
  const Case cases[] = {
      {"done\n", "", "done"}, {"", "  warn\n", "warn"}, {" done \n", "warn\n", "done\n\nwarn"}, {" \n\t", "\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run_text(c.out, c.err), c.text);
  }
}

// Exit 3 is an answer, not a failure: it yields a value holding no report. Another non-zero exit
// or a signal is an error, and after a good exit the output must both parse and name exactly the
// projection this code understands.
TEST(UpgradeOperations, ReportJudgesTheExitAndTheProjection) {
  EngineStandIn engine;
  testing::write_state(engine.folder() / "gov", R"({"stamp":"0.20.0"})");
  auto report = upgrade_report((engine.folder() / "gov").string());
  ASSERT_TRUE(report.has_value()) << error_detail(report.error());
  ASSERT_TRUE(report->has_value());
  EXPECT_TRUE((*report)->behind);
  EXPECT_EQ((*report)->from, "0.20.0");
  EXPECT_EQ(upgrade_report((engine.folder() / "plain").string()).value(), std::nullopt);  // exit 3

  // An empty `detail` stands for the exit 3 answer; a filled one is the start of the expected
  // error text.
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> scenario;
    std::string detail;
  };
  // The garbage on stdout in the first case proves that the exit is judged before the output is
  // parsed, since otherwise it would end as a reading error. The trailing space in 'upgrade/1 '
  // proves that the projection is compared without trimming.
  const Case cases[] = {
      {"exit 3 whatever it says", {{"exit", "3"}, {"stdout", "garbage"}, {"stderr", "e"}}, ""},
      {"exit 1", {{"exit", "1"}, {"stderr", "dirty\n"}}, "`quillaret upgrade` salió con 1: dirty"},
      {"signal", {{"kill", ""}}, "`quillaret upgrade` salió con signal"},
      {"unreadable", {{"stdout", R"({"projection":"upgrade/1","from":null})"}},
       "el informe de `quillaret upgrade` no se pudo leer: invalid type: null, expected a string at line 1 column "},
      {"other projection", {{"stdout", R"({"projection":"upgrade/1 "})"}},
       "`quillaret upgrade` habla 'upgrade/1 ' y esta versión entiende 'upgrade/1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case sets only the files it needs, so whatever the previous case set has to go first.
    engine.clear_scenario();
    for (const auto& [file, content] : c.scenario) engine.scenario("upgrade", file, content);
    auto result = upgrade_report("/x");
    if (c.detail.empty()) {
      EXPECT_EQ(result.value(), std::nullopt);
      // There is no error to look at in this case, and the checks below would fail on it.
      continue;
    }
    ASSERT_FALSE(result.has_value());
    // Reading faults are checked up to their position's column number.
    EXPECT_EQ(error_detail(result.error()).substr(0, c.detail.size()), c.detail);
  }
}

// Here exit 3 has no special meaning. The operations that write return a value even when the
// program fails or is killed, and the caller has to look at `success` and `code`.
TEST(UpgradeOperations, WritingOperationsReportTheirEndingAsIs) {
  EngineStandIn engine;
  for (const auto& name : {"upgrade", "init", "adopt"}) engine.scenario(name, "exit", "3");
  engine.scenario("init", "stdout", "half done\n");
  engine.scenario("init", "stderr", "no foundational\n");
  auto write = upgrade_write("/x").value();
  EXPECT_FALSE(write.success);
  auto initialised = init("n", "f.md", "/x").value();
  // Both streams are joined by the same rule as in EngineRunTextJoinsBothStreams, so output
  // printed before the failure is kept.
  EXPECT_EQ(initialised.text, "half done\n\nno foundational");
  EXPECT_EQ(initialised.code, 3);
  EXPECT_FALSE(initialised.success);
  // The exit of 3 set above is still there, yet a killed program has no exit code, so `code` must
  // be empty and not 3.
  engine.scenario("adopt", "kill");
  auto adopted = adopt("/x").value();
  EXPECT_EQ(adopted.code, std::nullopt);
  EXPECT_FALSE(adopted.success);
  EXPECT_EQ(engine.calls_of("upgrade"), std::vector<std::string>{"upgrade --write --yes -d /x"});
  // `adopt` passes its folder with -s, whereas `upgrade` and `init` use -d.
  EXPECT_EQ(engine.calls_of("adopt"), std::vector<std::string>{"adopt -s /x"});
}

TEST(UpgradeOperations, InitAndAdoptCreateTheRepositoryWithArgumentsUnchanged) {
  EngineStandIn engine;
  const auto project = engine.folder() / "my project";
  fs::create_directories(project);
  // A name with a leading dash and a file with a leading space would change if they were trimmed
  // or went through a shell; each must arrive as one argument.
  auto made = init("-odd name", " found ational.md", project.string()).value();
  EXPECT_TRUE(made.success) << made.text;
  EXPECT_TRUE(fs::exists(project / "-odd name-engineering" / "model" / "state.json"));
  // The two spaces after -f are the separator and the file name's own leading space.
  EXPECT_EQ(engine.calls_of("init"),
            std::vector<std::string>{"init -n -odd name -f  found ational.md -d " + project.string()});

  const auto clone = engine.folder() / "clone";
  fs::create_directories(clone);
  auto adopted = adopt(clone.string()).value();
  EXPECT_TRUE(adopted.success) << adopted.text;
  EXPECT_EQ(adopted.code, 0);
  // `adopt` puts the new repository beside the clone, while `init` above puts it inside the
  // project folder.
  EXPECT_TRUE(fs::exists(engine.folder() / "clone-engineering" / ".git"));
}

TEST(UpgradeOperations, EachOperationHasItsOwnGate) {
  {
    // With no engine at all the error data has no `found` key, only the minimum of the operation
    // asked for.
    EngineStandIn absent(EngineStandIn::Presence::absent);
    EXPECT_EQ(upgrade_report("/x").error().data().dump(), R"({"minimum":"0.15.0"})");
    EXPECT_EQ(init("n", "f", "/x").error().data().dump(), R"({"minimum":"0.18.0"})");
    EXPECT_EQ(adopt("/x").error().data().dump(), R"({"minimum":"0.21.0"})");
  }
  EngineStandIn engine;
  // 0.16.0 lies between the minimums, above 0.15.0 for `upgrade` but below 0.18.0 for `init` and
  // 0.21.0 for `adopt`, so one version shows both sides of the gate.
  engine.scenario("version", "stdout", "0.16.0");
  engine.scenario("upgrade", "exit", "3");
  EXPECT_TRUE(upgrade_report("/x").has_value());
  EXPECT_TRUE(upgrade_write("/x").has_value());
  EXPECT_EQ(init("n", "f", "/x").error().data().dump(), R"({"found":"0.16.0","minimum":"0.18.0"})");
  EXPECT_EQ(adopt("/x").error().data().dump(), R"({"found":"0.16.0","minimum":"0.21.0"})");
  // The gate comes before the run: a refused operation must not have started the engine's command.
  EXPECT_TRUE(engine.calls_of("init").empty());
  EXPECT_TRUE(engine.calls_of("adopt").empty());
}

}  // namespace
}  // namespace mq::governance::engine
