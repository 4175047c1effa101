// Tests of the engine's reports: tasks projection, pending tasks, task status, specification
// levels and role skills.
#include "governance/engine/pending.h"
#include "governance/engine/spec_levels.h"
#include "governance/engine/task_status.h"
#include "governance/engine/tasks.h"
#include "governance/testing/standin.h"
#include "util/json_write.h"

#include <gtest/gtest.h>

namespace mq::governance::engine {
namespace {

using testing::EngineStandIn;
using testing::error_detail;

// Task "t" stands twice: its first entry holds resources but no feature, its second a feature but
// no resources. "x" is the feature of both "u" and "w", and "z" has an empty one. The lookups
// below depend on these overlaps, so changing an entry changes several expectations.
constexpr std::string_view projection = R"({"flow":{"waves":[]},"x":1,"tasks":[
  {"id":"t","branch":"b","ownsResources":["a/**"]},
  {"id":"t","feature":"f","branch":"b"},
  {"id":"u","feature":"x","branch":"b","title":"ignored"},
  {"id":"v","feature":"y","branch":"b"},
  {"id":"w","feature":"x","branch":"b"},
  {"id":"z","feature":"","branch":"c"}]})";

TEST(TasksProjection, LooksUpFeaturesAndResources) {
  EngineStandIn engine;
  engine.scenario("tasks", "stdout", std::string(projection));
  // The first "t" names no feature, so the lookup has to go on to the second entry to answer "f";
  // stopping at the first match by id would give nothing.
  EXPECT_EQ(artifact_of_task("/r", "t").value(), "f");
  // An empty feature counts as none: "z" is found, yet it answers the same as the unknown id on
  // the next line.
  EXPECT_EQ(artifact_of_task("/r", "z").value(), std::nullopt);
  EXPECT_EQ(artifact_of_task("/r", "nope").value(), std::nullopt);
  // Five entries are on branch "b", but the first "t" has no feature and "x" comes from two tasks,
  // which leaves three names, each listed once.
  EXPECT_EQ(artifact_of_branch("/r", "b").value(), (std::vector<std::string>{"f", "x", "y"}));
  EXPECT_EQ(artifact_of_branch("/r", "c").value(), std::vector<std::string>{});
  // Counted before the empty questions, so that the comparison after them shows that neither one
  // started the engine.
  const auto runs = engine.calls_of("tasks").size();
  EXPECT_EQ(artifact_of_task("/r", "").value(), std::nullopt);
  EXPECT_EQ(artifact_of_branch("/r", "").value(), std::vector<std::string>{});
  EXPECT_EQ(engine.calls_of("tasks").size(), runs);  // empty questions run nothing
  // The query carries no id: the engine is asked for the whole projection, and the task or branch
  // is picked out of the answer here.
  EXPECT_EQ(engine.calls_of("tasks").front(), "tasks --json -d /r");

  EXPECT_EQ(owned_resources_from(projection, "t").value(), std::vector<std::string>{"a/**"});
  // Two different answers: a task without `ownsResources` ("u") gives an empty list, an id that is
  // not there ("q") gives nothing at all.
  EXPECT_EQ(owned_resources_from(projection, "u").value(), std::vector<std::string>{});
  EXPECT_EQ(owned_resources_from(projection, "q").value(), std::nullopt);
  // A document without `tasks` reads as one with no tasks, not as a broken one.
  EXPECT_EQ(owned_resources_from("{}", "t").value(), std::nullopt);
}

// The whole document is checked, even the parts the question doesn't need: a bad `flow` fails a
// question about resources.
TEST(TasksProjection, RefusesBrokenDocuments) {
  struct Case {
    std::string name;
    std::string text;
    std::string detail;  // up to the position's column
  };
  // A missing key is accepted elsewhere in these tests, but a key that is present with null is
  // refused. The last case has its bad entry in the second wave, which `launchable` would not use,
  // and still fails.
  const Case cases[] = {
      {"key twice", R"({"tasks":[{"id":"t","id":"u"}]})", "duplicate field `id` at line 1 column "},
      {"null", R"({"tasks":[{"id":null}]})", "invalid type: null, expected a string at line 1 column "},
      {"tasks null", R"({"tasks":null})", "invalid type: null, expected a sequence at line 1 column "},
      {"flow a list", R"({"flow":[]})", "invalid type: sequence, expected struct TasksFlow at line 1 column "},
      {"wave text", R"({"flow":{"waves":["w"]}})", "invalid type: string \"w\", expected struct TasksWave at line 1 column "},
      {"task number", R"({"tasks":[1]})", "invalid type: integer `1`, expected struct ProjectedTask at line 1 column "},
      {"trailing", "{} {}", "trailing characters at line 1 column "},
      {"bad entry in a later wave", R"({"flow":{"waves":[{"tasks":[]},{"tasks":[3]}]}})",
       "data did not match any variant of untagged enum LaunchableTask at line 1 column "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Asking for "t" has no part in the failure: an id that isn't found gives a value holding
    // nothing, so an error can only come from reading the text.
    auto read = owned_resources_from(c.text, "t");
    ASSERT_FALSE(read.has_value());
    const std::string prefix = "la proyección de `quillaret tasks` no se pudo leer: ";
    // The actual text is cut to the length of the expected one, which leaves out the column number
    // that follows and keeps the cases independent of exact offsets.
    EXPECT_EQ(error_detail(read.error()).substr(0, prefix.size() + c.detail.size()), prefix + c.detail);
  }
}

// Only the first wave can be started now; later waves are left out of the answer.
TEST(TasksProjection, LaunchableTakesTheFirstWave) {
  EngineStandIn engine;
  struct Case {
    std::string name;
    std::string stdout_text;
    std::vector<std::string> ids;
    // Empty marks a case that must succeed; otherwise a part of the expected failure text.
    std::string error;
  };
  // An entry is either a bare id or an object with an id, so the first case gives "a" and "b", and
  // "c" stays out because it is in the second wave. An entry that fits neither shape gets one
  // general message: even a repeated `id` is reported that way, not as a duplicate field.
  const Case cases[] = {
      {"mixed shapes", R"({"flow":{"waves":[{"tasks":["a",{"id":"b","summary":"s"}]},{"tasks":["c"]}]}})", {"a", "b"}, ""},
      {"no waves", R"({"tasks":[]})", {}, ""},
      {"number", R"({"flow":{"waves":[{"tasks":[1]}]}})", {}, "data did not match any variant of untagged enum LaunchableTask"},
      {"object without id", R"({"flow":{"waves":[{"tasks":[{"summary":"s"}]}]}})", {},
       "data did not match any variant of untagged enum LaunchableTask"},
      {"id twice", R"({"flow":{"waves":[{"tasks":[{"id":"a","id":"b"}]}]}})", {},
       "data did not match any variant of untagged enum LaunchableTask"},
      {"null", R"({"flow":{"waves":[{"tasks":[null]}]}})", {}, "data did not match any variant of untagged enum LaunchableTask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.scenario("tasks", "stdout", c.stdout_text);
    auto ids = launchable("/r", "F1");
    if (c.error.empty()) {
      ASSERT_TRUE(ids.has_value()) << error_detail(ids.error());
      EXPECT_EQ(*ids, c.ids);
    } else {
      ASSERT_FALSE(ids.has_value());
      // Searched for inside the text, since the message is surrounded by wording and a position
      // that this test does not fix.
      EXPECT_NE(error_detail(ids.error()).find(c.error), std::string::npos);
    }
  }
  // The id goes to the engine as `--id`, and `--pending` is sent without a `--kind`. All cases
  // send the same arguments, so looking at the first call is enough.
  EXPECT_EQ(engine.calls_of("tasks").front(), "tasks --pending --id F1 --json -d /r");
}

TEST(PendingReports, ReadAndWriteEveryKey) {
  // An empty report still gives a complete record: the artifact comes from the argument "F1", and
  // the absent keys take their defaults.
  auto empty = pending_tasks_from("{}", "F1").value();
  EXPECT_EQ(util::json::write(to_json(empty)), R"({"artifact":"F1","empty":null,"root":"","tasks":[]})");

  // Only `id` is required in a task. The unknown keys "x" and "y" are dropped, and the report's
  // own root "/other" is kept as it came.
  auto development = pending_tasks_from(R"({"root":"/other","empty":null,"x":[1],"tasks":[{"id":"T","y":{}}]})", "F1").value();
  EXPECT_EQ(util::json::write(to_json(development)),
            R"({"artifact":"F1","empty":null,"root":"/other","tasks":[{"id":"T","summary":"","status":"","ready":false,"blockedBy":[],"ownsResources":[]}]})");

  // "A" leaves out `kind` and `spec`, "B" has them empty, and both are written as null; "C" keeps
  // its values. `pending` is true only where the report says so, which is "B".
  auto all = pending_tasks_all_from(
                 R"({"root":"/r","empty":"nothing-pending","tasks":[{"id":"A"},{"id":"B","kind":"","spec":"","pending":true},{"id":"C","kind":"governance","spec":"s.md"}]})",
                 "F2")
                 .value();
  EXPECT_EQ(util::json::write(to_json(all)),
            R"({"artifact":"F2","empty":"nothing-pending","root":"/r","tasks":[)"
            R"({"id":"A","summary":"","status":"","kind":null,"spec":null,"dependsOn":[],"ready":false,"blockedBy":[],"pending":false,"ownsResources":[]},)"
            R"({"id":"B","summary":"","status":"","kind":null,"spec":null,"dependsOn":[],"ready":false,"blockedBy":[],"pending":true,"ownsResources":[]},)"
            R"({"id":"C","summary":"","status":"","kind":"governance","spec":"s.md","dependsOn":[],"ready":false,"blockedBy":[],"pending":false,"ownsResources":[]}]})");

  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // A null `summary` is refused, although a null `empty` was accepted above: only fields that may
  // be absent take null.
  const Case cases[] = {
      {"task without id", R"({"tasks":[{"summary":"s"}]})", "missing field `id`"},
      {"root twice", R"({"root":"a","root":"b"})", "duplicate field `root`"},
      {"null summary", R"({"tasks":[{"id":"T","summary":null}]})", "invalid type: null, expected a string"},
      {"second value", R"({} [])", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = pending_tasks_from(c.text, "F");
    ASSERT_FALSE(read.has_value());
    // The words before and the " at line " after fix both ends of the message, so extra text on
    // either side would fail the search.
    EXPECT_NE(error_detail(read.error()).find("no se pudo leer: " + c.message + " at line "), std::string::npos)
        << error_detail(read.error());
  }
}

TEST(PendingReports, QueriesPassTheirArgumentsAndFailures) {
  {
    EngineStandIn absent(EngineStandIn::Presence::absent);
    EXPECT_EQ(pending_tasks("/r", "F", PendingKind::development).error().data().dump(), R"({"minimum":"0.3.0"})");
  }
  EngineStandIn engine;
  // T2 depends on T1 and T1 is still to do, so the governance query below must report T2 as
  // blocked by "T1".
  testing::write_state(engine.folder(), R"({"features":[{"id":"F","tasks":[
    {"id":"T1","kind":"development","status":"todo"},
    {"id":"T2","kind":"governance","status":"todo","dependsOn":["T1"]}]}]})");
  const auto root = engine.folder();
  auto development = pending_tasks(root, "F", PendingKind::development).value();
  EXPECT_EQ(development.tasks.size(), 1u);
  // The root in the report is the folder that was passed with `-d`.
  EXPECT_EQ(development.root, root.string());
  auto governance = pending_tasks(root, "F", PendingKind::governance).value();
  EXPECT_EQ(governance.tasks.at(0).blocked_by, std::vector<std::string>{"T1"});
  // An unknown piece of work is not a failure: the query succeeds and `empty` carries the reason.
  EXPECT_EQ(pending_tasks(root, "G", PendingKind::development).value().empty, "no-such-artifact");
  auto all = pending_tasks_all(root, "F").value();
  EXPECT_EQ(all.tasks.size(), 2u);
  // One run per query, in the order asked. The query for all tasks leaves out `--pending` as well
  // as `--kind`, since done tasks belong in its answer too.
  EXPECT_EQ(engine.calls_of("tasks"), (std::vector<std::string>{
                                          "tasks --pending --kind development --id F --json -d " + root.string(),
                                          "tasks --pending --kind governance --id F --json -d " + root.string(),
                                          "tasks --pending --kind development --id G --json -d " + root.string(),
                                          "tasks --id F --json -d " + root.string()}));
  // A killed engine has no exit number, so the word "signal" takes the number's place in the text.
  engine.scenario("tasks", "kill");
  EXPECT_EQ(error_detail(pending_tasks_all(root, "F").error()), "`quillaret tasks` salió con signal");
}

TEST(TaskStatus, KeepsTheAnswerOrWhyThereIsNone) {
  EngineStandIn engine;
  // Here `--json` comes after `-d`, unlike the lines of `invoke_at`, which end in the folder; the
  // transcripts are compared whole, so this order matters.
  const std::string line = "quillaret task-status --id T --set done -d /g --json";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> scenario;
    std::string transcript;
    // Absent when the engine did not exit by itself. `changed` and `file` are absent when no
    // answer was taken, which differs from an answer that leaves them out.
    std::optional<std::int32_t> code;
    std::optional<bool> changed;
    std::optional<std::string> file;
    bool unreadable;
  };
  // "{}" with exit 0 is an answer and reads as false and "". With exit 1 a valid document is not
  // used: `changed` stays absent, and `unreadable` is not set either, because it is kept for a
  // successful run whose output can't be read.
  const Case cases[] = {
      {"changed", {{"stdout", R"({"changed":true,"file":"a/b.yaml","more":1})"}},
       line + "\n{\"changed\":true,\"file\":\"a/b.yaml\",\"more\":1}", 0, true, "a/b.yaml", false},
      {"empty object", {{"stdout", "{}"}}, line + "\n{}", 0, false, "", false},
      {"not JSON", {{"stdout", "done!"}}, line + "\ndone!", 0, std::nullopt, std::nullopt, true},
      {"exit 1 with a document", {{"stdout", R"({"changed":true})"}, {"exit", "1"}, {"stderr", "no"}},
       line + "\n{\"changed\":true}\nno", 1, std::nullopt, std::nullopt, false},
      {"signal", {{"kill", ""}}, line, std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases set different files, so what an earlier one left, such as its `exit` of 1, would
    // otherwise change the next.
    engine.clear_scenario();
    for (const auto& [file, content] : c.scenario) engine.scenario("task-status", file, content);
    // The outcome is returned as a plain value, not as an expected: every failure has to be read
    // from its fields.
    auto outcome = task_status_json_via(engine_command(), "/g", "T");
    EXPECT_EQ(outcome.transcript, c.transcript);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.changed, c.changed);
    EXPECT_EQ(outcome.file, c.file);
    EXPECT_EQ(outcome.unreadable.has_value(), c.unreadable);
  }
  // A failed start also gives a transcript. The line still says "quillaret" and not the path that
  // was tried.
  auto gone = task_status_json_at(Registered::at("/gone/quillaret"), "/g", "T");
  EXPECT_EQ(gone.transcript, line + "\ncould not be run: No such file or directory (os error 2)");
  EXPECT_EQ(gone.code, std::nullopt);
}

TEST(TaskStatus, StandInMarksATaskDoneOnce) {
  EngineStandIn engine;
  testing::write_state(engine.folder(), R"({"features":[{"id":"F","tasks":[{"id":"T","status":"todo"}]}]})");
  auto first = task_status_json_via(engine_command(), engine.folder(), "T");
  EXPECT_EQ(first.changed, true);
  // The changed file is named relative to the root folder, not by its full path.
  EXPECT_EQ(first.file, "model/state.json");
  EXPECT_EQ(task_status_json_via(engine_command(), engine.folder(), "T").changed, false);
}

TEST(TestCommand, NeedsVersionFourteen) {
  EngineStandIn engine;
  // 0.13.9 is refused because 13 is less than 14 in the second piece; the 9 after it no longer
  // counts. The minimum itself, 0.14.0, passes.
  engine.scenario("version", "stdout", "0.13.9");
  EXPECT_EQ(test_command().error().data().dump(), R"({"found":"0.13.9","minimum":"0.14.0"})");
  engine.scenario("version", "stdout", "0.14.0");
  EXPECT_EQ(test_command().value(), (commands::CommandSpec{.command = "quillaret", .args = {"test"}, .env = {}}));
  // Leading arguments of a registered engine stay ahead of the subcommand: "--x" and then "test".
  EXPECT_EQ(test_spec_from(Registered{.program = "/e/q", .args = {"--x"}}).args,
            (std::vector<std::string>{"--x", "test"}));
}

TEST(SpecLevelsReport, ReadsAndRefuses) {
  // The unknown level key "z" is dropped, while `problems` accepts any JSON and passes it on
  // unchanged, here an object and a text.
  auto levels = read_spec_levels(
      R"({"projection":"spec-levels/1","lang":"en","requested":"","fallback":true,"levels":[{"id":"s","rank":2,"name":"S","sections":["A"],"briefing":"b","z":0}],"problems":[{"any":[1,"x"]},"text"]})");
  ASSERT_TRUE(levels.has_value()) << error_detail(levels.error());
  EXPECT_EQ(util::json::write(to_json(*levels)),
            R"({"projection":"spec-levels/1","lang":"en","requested":"","fallback":true,"levels":[{"id":"s","rank":2,"name":"S","sections":["A"],"briefing":"b"}],"problems":[{"any":[1,"x"]},"text"]})");
  // `problems` may be missing and is then written as an empty list.
  auto without_problems =
      read_spec_levels(R"({"projection":"spec-levels/1","lang":"en","requested":"en","fallback":false,"levels":[]})");
  EXPECT_EQ(util::json::write(to_json(*without_problems)),
            R"({"projection":"spec-levels/1","lang":"en","requested":"en","fallback":false,"levels":[],"problems":[]})");
  // The name of the projection includes its version, and any other than "spec-levels/1" is refused
  // even if the rest of the document fits.
  EXPECT_EQ(error_detail(read_spec_levels(R"({"projection":"spec-levels/2","lang":"","requested":"","fallback":false,"levels":[]})").error()),
            "`quillaret spec-levels` habla 'spec-levels/2' y esta versión entiende 'spec-levels/1'");
  // Unlike `problems`, a level's `briefing` is required. Only the start of the text is compared,
  // because the column depends on the document's length.
  auto no_briefing = error_detail(read_spec_levels(
      R"({"projection":"spec-levels/1","lang":"","requested":"","fallback":false,"levels":[{"id":"s","rank":1,"name":"S","sections":[]}]})")
                                .error());
  EXPECT_TRUE(no_briefing.starts_with(
      "la proyección de `quillaret spec-levels` no se pudo leer: missing field `briefing` at line 1 column "))
      << no_briefing;
}

// The order of the steps matters: "xx" must fail twice before it succeeds, to show that a failure
// is not remembered.
TEST(SpecLevelsReport, CachesSuccessPerLanguageOnly) {
  {
    EngineStandIn absent(EngineStandIn::Presence::absent);
    EXPECT_EQ(spec_levels("xx").error().data().dump(), R"({"minimum":"0.3.0"})");
  }
  EngineStandIn engine;
  engine.scenario("spec-levels", "exit", "2");
  // The line feed at the end of standard error is trimmed before the text joins the message.
  engine.scenario("spec-levels", "stderr", "no levels\n");
  EXPECT_EQ(error_detail(spec_levels("xx").error()), "`quillaret spec-levels` salió con 2: no levels");
  engine.clear_scenario();
  EXPECT_EQ(spec_levels("xx").value().language, "xx");
  // This second question for "xx" is answered from the cache and adds no run.
  EXPECT_EQ(spec_levels("xx").value().language, "xx");
  EXPECT_EQ(spec_levels("yy").value().language, "yy");
  // Four questions, three runs: "xx" failing, "xx" succeeding and "yy". A cached failure would
  // remove the second, and a cache shared between languages the third.
  EXPECT_EQ(engine.calls_of("spec-levels"),
            (std::vector<std::string>{"spec-levels --json --lang xx", "spec-levels --json --lang xx",
                                      "spec-levels --json --lang yy"}));
}

TEST(Skills, NotesWhyThereIsNoDocument) {
  const std::string command = "quillaret skills --for developer -d /g";
  {
    EngineStandIn absent(EngineStandIn::Presence::absent);
    // A missing engine is no error here: the document is empty and the note says why, so the
    // caller can go on without it.
    auto outcome = skills_for("/g", "developer");
    EXPECT_EQ(outcome.document, "");
    EXPECT_EQ(outcome.note, command + "\nnot installed, so this role travels without a document");
  }
  EngineStandIn engine;
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> scenario;
    std::string document;
    std::optional<std::string> note;
  };
  // The document is passed on with its blank lines, but standard error is trimmed for the note. A
  // run that exits with 0 and prints nothing leaves no note, because the note depends on how the
  // run ended and not on an empty document.
  const Case cases[] = {
      {"document kept whole", {{"stdout", "\n\n# Skills\n\n"}}, "\n\n# Skills\n\n", std::nullopt},
      {"prints nothing", {{"stdout", ""}}, "", std::nullopt},
      {"exit 1 silent", {{"exit", "1"}}, "", command},
      {"exit 1 with stderr", {{"exit", "1"}, {"stderr", " no role \n"}}, "", command + "\nno role"},
      {"signal", {{"kill", ""}}, "", command},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine.clear_scenario();
    for (const auto& [file, content] : c.scenario) engine.scenario("skills", file, content);
    auto outcome = skills_for("/g", "developer");
    EXPECT_EQ(outcome.document, c.document);
    EXPECT_EQ(outcome.note, c.note);
  }
}

}  // namespace
}  // namespace mq::governance::engine
