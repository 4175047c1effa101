// Tests of reading and writing the governance model.
#include "governance/model/model.h"

#include "util/json_write.h"

#include <gtest/gtest.h>

namespace mq::governance::model {
namespace {

// Checks the reader, the writer and the all_pieces_done rule of the governance model, using JSON
// texts and models built in place. doc wraps a fragment into a full document, and message_of
// reduces a reading to one comparable text, so refusals can be listed as rows of a table. Written
// output is compared with exact text, which pins key order and default values as well as content.
// The tests share only these constants and helpers, so they can run in whatever order.
constexpr std::string_view minimal_head = R"({"projection":1,"engine":"q","root":"/r","project":{})";

// `rest` must be empty or begin with a comma, because it lands right after the last member of the
// head. doc("") is the smallest document that reads.
std::string doc(std::string_view rest) { return std::string(minimal_head) + std::string(rest) + "}"; }

// The reading message without its position, or "ok".
std::string message_of(std::string_view text) {
  auto read = read_model(text);
  if (read) return "ok";
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this function
  // returns a string.
  EXPECT_TRUE(read.error().position.has_value());
  EXPECT_TRUE(read.error().text().find(" at line ") != std::string::npos);
  return read.error().message;
}

TEST(ModelReading, MinimalDocumentWritesEveryKey) {
  // The two line ends check that white space after the object is accepted.
  auto model = read_model(std::string(doc("")) + "\n\n");
  ASSERT_TRUE(model.has_value()) << model.error().text();
  // The whole text is compared, so a new row in a field table, or a changed order, must be
  // mirrored here.
  EXPECT_EQ(write_model(*model),
            R"({"projection":1,"engine":"q","root":"/r","project":{"name":"","title":"","version":"","status":"","language":"","owner":""},"repositories":[],"domains":[],"features":[],"problems":[]})");
  // No model is the JSON word null, not an empty text.
  EXPECT_EQ(write_model(std::nullopt), "null");
}

TEST(ModelReading, RecordsWithOnlyTheirIdTakeEmptyValues) {
  // The task's "title" is an unknown key, since only projects and features have one, so it must
  // vanish from the output. Feature G has no "tasks" at all and must still be written with an
  // empty list.
  auto model = read_model(doc(R"(,"repositories":[{"id":"r1"}],"domains":[{"id":"d1"}],)"
                              R"("features":[{"id":"F","tasks":[{"id":"T","title":"skipped"}]},{"id":"G"}])"));
  ASSERT_TRUE(model.has_value()) << model.error().text();
  auto json = to_json(*model);
  EXPECT_EQ(util::json::write(json["repositories"]),
            R"([{"id":"r1","name":"","role":"","localPath":"","path":"","exists":false,"isGit":false,"domains":[],"ownerAgents":[],"defaultBranch":"","remote":""}])");
  EXPECT_EQ(util::json::write(json["domains"]),
            R"([{"id":"d1","name":"","repository":"","specPath":"","specPrefix":"","ownerAgent":""}])");
  EXPECT_EQ(util::json::write(json["features"]),
            R"([{"id":"F","title":"","slug":"","status":"","workKind":"","milestone":"","ownerAgent":"","dir":"","tasks":[{"id":"T","domain":"","repository":"","agent":"","branch":"","spec":"","summary":"","status":"","dependsOn":[],"ownsResources":[],"pr":""}]},)"
            R"({"id":"G","title":"","slug":"","status":"","workKind":"","milestone":"","ownerAgent":"","dir":"","tasks":[]}])");
}

TEST(ModelReading, RefusesBrokenDocumentsWithTheirMessage) {
  // `message` is the exact reading error without its position, or "ok" where the document must
  // read.
  struct Case {
    std::string name;
    std::string text;
    std::string message;
  };
  // The rows fix some less obvious rules. Keys are matched by case, so "Root" does not stand for
  // "root". A repeated key is refused only when it is known. 4294967296 is 2^32, one more than a
  // 32-bit projection can hold, while 2 reads because the reader checks the type and range and not
  // the meaning. The 200 nested arrays sit under an unknown key, which shows that the depth limit
  // also holds for values that are skipped.
  const Case cases[] = {
      {"no projection", R"({"engine":"q","root":"/r","project":{}})", "missing field `projection`"},
      {"first missing named", R"({"projection":1,"project":{}})", "missing field `engine`"},
      {"no root", R"({"projection":1,"engine":"q","project":{}})", "missing field `root`"},
      {"no project", R"({"projection":1,"engine":"q","root":"/r"})", "missing field `project`"},
      {"Root is another key", R"({"projection":1,"engine":"q","Root":"/r","project":{}})", "missing field `root`"},
      {"repository without id", doc(R"(,"repositories":[{"name":"x"}])"), "missing field `id`"},
      {"domain without id", doc(R"(,"domains":[{}])"), "missing field `id`"},
      {"feature without id", doc(R"(,"features":[{"tasks":[]}])"), "missing field `id`"},
      {"task without id", doc(R"(,"features":[{"id":"F","tasks":[{"summary":"s"}]}])"), "missing field `id`"},
      {"engine twice", R"({"projection":1,"engine":"q","engine":"q","root":"/r","project":{}})",
       "duplicate field `engine`"},
      {"path twice", doc(R"(,"repositories":[{"id":"r","path":"a","path":"b"}])"), "duplicate field `path`"},
      {"unknown key twice passes", doc(R"(,"extra":1,"extra":{"a":[1]})"), "ok"},
      {"null remote", doc(R"(,"repositories":[{"id":"r","remote":null}])"), "invalid type: null, expected a string"},
      {"null problems", doc(R"(,"problems":null)"), "invalid type: null, expected a sequence"},
      {"null tasks", doc(R"(,"features":[{"id":"F","tasks":null}])"), "invalid type: null, expected a sequence"},
      {"null project", R"({"projection":1,"engine":"q","root":"/r","project":null})",
       "invalid type: null, expected struct Project"},
      {"exists as text", doc(R"(,"repositories":[{"id":"r","exists":"true"}])"),
       "invalid type: string \"true\", expected a boolean"},
      {"exists as number", doc(R"(,"repositories":[{"id":"r","exists":1}])"),
       "invalid type: integer `1`, expected a boolean"},
      {"projection float", R"({"projection":1.0,"engine":"q","root":"/r","project":{}})",
       "invalid type: floating point `1.0`, expected u32"},
      {"projection text", R"({"projection":"1","engine":"q","root":"/r","project":{}})",
       "invalid type: string \"1\", expected u32"},
      {"projection negative", R"({"projection":-1,"engine":"q","root":"/r","project":{}})",
       "invalid value: integer `-1`, expected u32"},
      {"projection too big", R"({"projection":4294967296,"engine":"q","root":"/r","project":{}})",
       "invalid value: integer `4294967296`, expected u32"},
      {"projection 2 reads", R"({"projection":2,"engine":"q","root":"/r","project":{}})", "ok"},
      {"feature as text", doc(R"(,"features":["F"])"), "invalid type: string \"F\", expected struct GovernanceFeature"},
      {"domain as number", doc(R"(,"domains":[3])"), "invalid type: integer `3`, expected struct GovernanceDomain"},
      {"task as null", doc(R"(,"features":[{"id":"F","tasks":[null]}])"),
       "invalid type: null, expected struct GovernanceTask"},
      {"dependsOn number", doc(R"(,"features":[{"id":"F","tasks":[{"id":"T","dependsOn":[1]}]}])"),
       "invalid type: integer `1`, expected a string"},
      {"pr number", doc(R"(,"features":[{"id":"F","tasks":[{"id":"T","pr":7}]}])"),
       "invalid type: integer `7`, expected a string"},
      {"document an array", "[]", "invalid type: sequence, expected struct GovernanceModel"},
      {"second value after", doc("") + " {}", "trailing characters"},
      {"text after", doc("") + "\nx", "trailing characters"},
      {"deep unknown value", doc(R"(,"extra":)" + std::string(200, '[') + std::string(200, ']')),
       "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    // Every row fails on the same line below, so the trace is what tells which one it was.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message_of(c.text), c.message);
  }
}

// One unknown key is planted in the document, the project, a repository, a feature and a task,
// because each record is read with its own table.
TEST(ModelReading, UnknownKeysAreSkippedAtEveryLevelAndNotWrittenBack) {
  auto model = read_model(
      R"({"x":{"a":[1,{"b":null}]},"projection":1,"engine":"q","root":"/r","project":{"name":"n","y":[]},)"
      R"("repositories":[{"id":"r","z":{}}],"features":[{"id":"F","w":1,"tasks":[{"id":"T","title":"t"}]}]})");
  ASSERT_TRUE(model.has_value()) << model.error().text();
  const auto text = write_model(*model);
  // The task's title is searched together with its value, as the bare key "title" is rightly
  // written for the project and the feature.
  for (std::string_view key : {"\"x\"", "\"y\"", "\"z\"", "\"w\"", "\"title\":\"t\""}) {
    EXPECT_EQ(text.find(key), std::string::npos) << key;
  }
}

TEST(ModelWriting, EscapesTextsAndReadsThemBack) {
  GovernanceModel model;
  model.projection = 1;
  // The space after \x07 matters: a hex escape takes every hex digit that follows, so a "c"
  // directly behind it would become part of the character.
  model.engine = "quote \" backslash \\ slash / tab \t nl \n bell \x07 cr \r ff \f bs \b";
  model.root = "/raíz/ñandú";
  model.features.push_back(GovernanceFeature{.id = "F", .status = "done"});
  model.problems.push_back(ModelProblem{.file = "a.yaml", .what = "w", .message = "m\x1f"});
  const auto text = write_model(model);
  EXPECT_NE(text.find(R"("engine":"quote \" backslash \\ slash / tab \t nl \n bell \u0007 cr \r ff \f bs \b")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("root":"/raíz/ñandú")"), std::string::npos);
  EXPECT_NE(text.find(R"("message":"m\u001f")"), std::string::npos);
  auto back = read_model(text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // The defaulted comparison covers all members, nested lists included, so this proves that
  // nothing is lost or changed on the way out and back.
  EXPECT_EQ(*back, model);
}

TEST(ModelRules, AllPiecesDone) {
  GovernanceModel model;
  // A occurs twice, done first and open later, to show that the first one counts. C and D differ
  // from "done" only by a capital letter and a leading space.
  model.features = {GovernanceFeature{.id = "A", .status = "done"}, GovernanceFeature{.id = "B", .status = "open"},
                    GovernanceFeature{.id = "C", .status = "Done"}, GovernanceFeature{.id = "D", .status = " done"},
                    GovernanceFeature{.id = "A", .status = "open"}, GovernanceFeature{.id = "E", .status = "done"}};
  struct Case {
    std::vector<std::string> pieces;
    std::optional<bool> done;
  };
  // {"A", "B"} is false because B is open. {"B", "X"} is none although B alone would already make
  // it false: an unknown piece outranks an unfinished one.
  const Case cases[] = {
      {{"A", "E"}, true},  {{"A", "B"}, false}, {{"A", "X"}, std::nullopt}, {{"B", "X"}, std::nullopt},
      {{}, std::nullopt},  {{"C"}, false},      {{"D"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.pieces));
    EXPECT_EQ(all_pieces_done(model, c.pieces), c.done);
  }
  // A model without features answers none even when a piece is named.
  EXPECT_EQ(all_pieces_done(GovernanceModel{}, {"A"}), std::nullopt);
}

}  // namespace
}  // namespace mq::governance::model
