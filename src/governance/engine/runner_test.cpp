// Tests of the engine runner, the version probe and gate, and the shared failure texts.
#include "governance/engine/failure.h"
#include "governance/engine/runner.h"
#include "governance/testing/standin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace mq::governance::engine {
namespace {

using testing::EngineStandIn;

TEST(EngineVersion, AtLeastComparesPieceByPiece) {
  struct Case {
    std::string_view found;
    std::string_view minimum;
    bool at_least;
  };
  // "1" beats "0.99.99" on the first piece alone, and "12rc1.0" reads as 12, 0.
  // 18446744073709551615 is the largest 64-bit value and still compares exactly, while the twenty
  // nines no longer fit and read as 0.
  const Case cases[] = {
      {"v0.25.0", "0.25.0", true},      {"vv0.25.0", "0.25.0", true},   {"0.25.0-beta", "0.25.0", true},
      {"0.25.0\n", "0.25.0", true},     {" 0.25.0 ", "v0.25.0", true},  {"1", "0.99.99", true},
      {"", "0.0.0", true},              {"0.9.0", "0.14.0", false},     {"x.y", "0.0.1", false},
      {"0.14", "0.14.0", true},         {"0.13.9", "0.14.0", false},    {"12rc1.0", "12.0", true},
      {"quillaret 1.0", "0.3.0", false},  // a prefixed text reads 0 first
      {"99999999999999999999.0", "1.0", false},  // overflow reads 0
      {"18446744073709551615", "18446744073709551614", true},
      {"0.3.0.1", "0.3.0", true},       {"0.2.99", "0.3.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.found) + " vs " + std::string(c.minimum));
    EXPECT_EQ(at_least(c.found, c.minimum), c.at_least);
  }
}

TEST(EngineVersion, ProbeTakesOnlyACleanAnswer) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> scenario;  // file, content
    std::optional<std::string> version;
  };
  // The blanks are trimmed but the "v" stays, since only the comparison drops it. The last two
  // cases print a good version and are still refused, because a run that doesn't exit with 0 gives
  // no version.
  const Case cases[] = {
      {"plain", {}, "0.25.0"},
      {"with v and blanks", {{"stdout", "  v0.30.1 \n"}}, "v0.30.1"},
      {"prints nothing", {{"stdout", ""}}, std::nullopt},
      {"only white space", {{"stdout", " \n"}}, std::nullopt},
      {"only on stderr", {{"stderr", "0.25.0\n"}}, std::nullopt},
      {"exits 1", {{"stdout", "0.25.0\n"}, {"exit", "1"}}, std::nullopt},
      {"killed", {{"stdout", "0.25.0\n"}, {"kill", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, so no scenario file carries over to the next.
    EngineStandIn engine;
    for (const auto& [file, content] : c.scenario) engine.scenario("version", file, content);
    EXPECT_EQ(version(), c.version);
  }
  EngineStandIn absent(EngineStandIn::Presence::absent);
  EXPECT_EQ(version(), std::nullopt);
}

TEST(EngineGate, RefusesMissingAndOldEngines) {
  {
    EngineStandIn absent(EngineStandIn::Presence::absent);
    auto error = ready("0.15.0").error();
    EXPECT_EQ(error.kind(), "engineUnavailable");
    EXPECT_EQ(error.data().dump(), R"({"minimum":"0.15.0"})");
    EXPECT_EQ(error.to_string(),
              "`quillaret` was not found on the PATH. The governance model needs version 0.15.0 or newer;          threads and sessions keep working without it.");
  }
  EngineStandIn engine;
  // With 0.16.2 the gate lets 0.15.0 pass and refuses 0.18.0, as 16 lies between 15 and 18.
  engine.scenario("version", "stdout", "0.16.2\n");
  EXPECT_TRUE(ready("0.15.0").has_value());
  auto old = ready("0.18.0").error();
  EXPECT_EQ(old.kind(), "engineTooOld");
  EXPECT_EQ(old.data().dump(), R"({"found":"0.16.2","minimum":"0.18.0"})");
  EXPECT_EQ(old.to_string(),
            "`quillaret` 0.16.2 is older than this version needs (0.18.0 or newer).          Update it with `npm i -g quillaret`.");
  // The scenario still prints 0.16.2, but the exit code makes the probe give no version. The error
  // is therefore "engineUnavailable", not "engineTooOld".
  engine.scenario("version", "exit", "1");
  EXPECT_EQ(ready("0.15.0").error().kind(), "engineUnavailable");
  EXPECT_EQ(engine.calls_of("--version").size(), 3u);  // probed anew each time
}

TEST(EngineStatusReport, WritesEveryKeyInOrder) {
  struct Case {
    std::string name;
    std::optional<std::string> version_text;  // none: no engine on the PATH
    std::string json;
  };
  // In "0.10.0" the 10 is compared as a number: above the 3 of the model minimum, below the 14 of
  // the test minimum, so only `available` is true. "0.2.9" fails both but still appears as the
  // version.
  const Case cases[] = {
      {"absent", std::nullopt,
       R"({"available":false,"version":null,"minimum":"0.3.0","testAvailable":false,"testMinimum":"0.14.0"})"},
      {"old for tests", "0.10.0\n",
       R"({"available":true,"version":"0.10.0","minimum":"0.3.0","testAvailable":false,"testMinimum":"0.14.0"})"},
      {"too old", "0.2.9",
       R"({"available":false,"version":"0.2.9","minimum":"0.3.0","testAvailable":false,"testMinimum":"0.14.0"})"},
      {"current", "v0.25.0",
       R"({"available":true,"version":"v0.25.0","minimum":"0.3.0","testAvailable":true,"testMinimum":"0.14.0"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineStandIn engine(c.version_text ? EngineStandIn::Presence::present : EngineStandIn::Presence::absent);
    if (c.version_text) engine.scenario("version", "stdout", *c.version_text);
    // Compared as text, so a change in the order of the keys fails as well as a change in a value.
    EXPECT_EQ(to_json(status()).dump(), c.json);
  }
}

TEST(EngineFailures, WordTheSubcommandAndHowItEnded) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> scenario;
    std::string detail;
  };
  // Standard error follows after a colon once trimmed; if nothing is left, as with " \n", the
  // colon goes too. Here exit 3 fails like any other code that isn't 0.
  const Case cases[] = {
      {"exit with stderr", {{"exit", "2"}, {"stderr", "  bad model\n"}}, "`quillaret tasks` salió con 2: bad model"},
      {"exit without stderr", {{"exit", "2"}, {"stderr", " \n"}}, "`quillaret tasks` salió con 2"},
      {"exit 3 is no answer here", {{"exit", "3"}}, "`quillaret tasks` salió con 3"},
      {"signal", {{"kill", ""}, {"stderr", "dying\n"}}, "`quillaret tasks` salió con signal: dying"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineStandIn engine;
    for (const auto& [file, content] : c.scenario) engine.scenario("tasks", file, content);
    // The first argument names the subcommand for the message; the list is what the engine
    // receives, and so it repeats the name.
    auto result = run_report("tasks", {"tasks", "--json", "-d", "/nowhere"});
    ASSERT_FALSE(result.has_value());
    // The error's data holds the bare detail under "0", and its text puts a fixed English opening
    // before it.
    EXPECT_EQ(result.error().data()["0"], c.detail);
    EXPECT_EQ(result.error().to_string(), "the quillaret engine failed: " + c.detail);
  }
  // Builds the error directly from a reader's message and position, without running anything.
  EXPECT_EQ(unreadable("spec-levels", util::json::Error{.message = "trailing characters",
                                                         .position = util::json::Position{.line = 1, .column = 3}})
                .data()["0"],
            "la proyección de `quillaret spec-levels` no se pudo leer: trailing characters at line 1 column 3");
}

TEST(EngineFailures, AStartFailureNamesTheSystemsText) {
  EngineStandIn engine(EngineStandIn::Presence::absent);
  // A quillaret that is there but cannot be executed: present for the lookup, refused by exec.
  const auto bin = engine.folder() / "bin";
  std::filesystem::create_directories(bin);
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // mode is set. Mode 0644 has no execute bit, which is what makes the start fail.
  std::ofstream(bin / "quillaret") << "#!/bin/sh\n";
  ::chmod((bin / "quillaret").c_str(), 0644);
  ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  // The presence check passes for this file, so the failure below comes from the start itself and
  // not from a missing engine.
  EXPECT_TRUE(require_present().has_value());
  auto result = run_report("model", {"model", "--json", "-d", "/x"});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().data()["0"],
            "could not run `quillaret model`: Permission denied (os error 13)");
}

TEST(EngineFailures, PresenceOnlyCallsAnswerUnavailableWithTheModelMinimum) {
  EngineStandIn absent(EngineStandIn::Presence::absent);
  // This check takes no minimum from the caller and reports the model's own.
  EXPECT_EQ(require_present().error().data()["minimum"], "0.3.0");
}

TEST(InvokeAt, KeepsTheTranscriptOutputAndCode) {
  EngineStandIn engine;
  const auto standin = std::filesystem::path(MQ_SOURCE_DIR) / "tests/standins/quillaret";
  // The blank in the name shows that the folder reaches the engine as one argument. It is only
  // passed along as text and is not created here.
  const auto dir = engine.folder() / "root dir";

  // The arguments are shown even though nothing ran, and the system's reason takes the place of
  // the output.
  auto missing = invoke_at(Registered::at("/no/such/quillaret"), {"check", "--json"}, dir);
  EXPECT_EQ(missing.transcript, "quillaret check --json -d " + dir.string() +
                                    "\ncould not be run: No such file or directory (os error 2)");
  EXPECT_EQ(missing.stdout_bytes, "");
  EXPECT_EQ(missing.code, std::nullopt);

  // Output that is only white space adds no line, so the transcript is the command line alone.
  engine.scenario("test", "stdout", " \n");
  auto silent = invoke_at(Registered::at(standin), {"test"}, dir);
  EXPECT_EQ(silent.transcript, "quillaret test -d " + dir.string());
  EXPECT_EQ(silent.code, 0);

  engine.scenario("check", "stdout", "  {\"ok\":false}\n");
  engine.scenario("check", "stderr", "\nwarning: stale\n");
  engine.scenario("check", "exit", "4");
  // Both streams are trimmed in the transcript, while `stdout_bytes` keeps the blanks and the line
  // feed for a caller that reads the document itself. A code of 4 is handed back as it is, not
  // turned into an error.
  auto failing = invoke_at(Registered::at(standin), {"check", "--json"}, dir);
  EXPECT_EQ(failing.transcript, "quillaret check --json -d " + dir.string() + "\n{\"ok\":false}\nwarning: stale");
  EXPECT_EQ(failing.stdout_bytes, "  {\"ok\":false}\n");
  EXPECT_EQ(failing.code, 4);

  engine.scenario("index", "kill");
  // The code is absent as it was for the missing program, but here the engine did start: the
  // recorded call below shows it.
  auto killed = invoke_at(Registered::at(standin), {"index", "--write"}, dir);
  EXPECT_EQ(killed.code, std::nullopt);
  EXPECT_EQ(engine.calls_of("index"), std::vector<std::string>{"index --write -d " + dir.string()});
}

}  // namespace
}  // namespace mq::governance::engine
