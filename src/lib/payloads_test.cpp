// Tests of the JSON form of event payloads and result records: keys, order, nulls, escapes.
#include "lib/payloads.h"

#include "lib/outcome.h"
#include "lib/results.h"

#include <gtest/gtest.h>

namespace mq::lib {
namespace {

// Checks the exact text that payloads and result records produce. Each table row converts a record
// to JSON as the table is built, and the loop then writes it with write_json and compares whole
// strings. A changed key name, key order, null or escape therefore fails its row.
TEST(PayloadsTest, JsonForm) {
  using Json = nlohmann::ordered_json;
  // The views point at string literals, so they stay valid for the whole test.
  struct Case {
    std::string_view name;
    Json json;
    std::string_view text;
  };
  const Case cases[] = {
      {"exit without code keeps the key", Json(ExitPayload{.thread_id = "t"}),
       R"({"threadId":"t","code":null})"},
      {"exit with code", Json(ExitPayload{.thread_id = "t", .code = -2}),
       R"({"threadId":"t","code":-2})"},
      {"output", Json(OutputPayload{.thread_id = "t", .data = "a\"b\n\xc3\xa9", .sent_at = 7}),
       "{\"threadId\":\"t\",\"data\":\"a\\\"b\\n\xc3\xa9\",\"sentAt\":7}"},
      {"control characters", Json(ConsoleOutputPayload{.console_id = "c", .data = "\x1b[0m\t"}),
       R"({"consoleId":"c","data":"\u001b[0m\t"})"},
      {"prompt submitted", Json(SessionPromptSubmittedPayload{"t", "hi", "2026-01-02T03:04:05Z"}),
       R"({"threadId":"t","text":"hi","via":"user","at":"2026-01-02T03:04:05Z"})"},
      {"orphans finished without refusal",
       Json(WorktreesOrphansFinishedPayload{.project_id = "p", .ok = true, .removed = {"/a"}}),
       R"({"projectId":"p","ok":true,"removed":["/a"],"leftBehind":[],"refusal":null})"},
      {"orphans progress",
       Json(WorktreesOrphansProgressPayload{"p", "measuring", 1, 3, "/w"}),
       R"({"projectId":"p","phase":"measuring","done":1,"total":3,"path":"/w"})"},
      {"development delete finished",
       Json(DevelopmentDeleteFinishedPayload{"d", false, {"/x"}, {"t1", "t2"}}),
       R"({"id":"d","ok":false,"leftBehind":["/x"],"threadIds":["t1","t2"]})"},
      {"projects changed, empty list", Json(ProjectsChangedPayload{}), R"({"projectIds":[]})"},
      {"branch drift", Json(BranchDriftPayload{"/r", "main", "dev"}),
       R"({"root":"/r","expected":"main","actual":"dev"})"},
      {"chosen language none", Json(ChosenLanguage{}), R"({"id":""})"},
      {"session started without id", Json(SessionStarted{}), R"({"sessionId":null})"},
      {"picked nothing", Json(PickedFolder{}), R"({"path":null})"},
      {"agent marks", Json(AgentMarks{{{"t", true, false}}}),
       R"({"marks":[{"threadId":"t","waiting":true,"working":false}]})"},
      {"merged", Json(RootMerge{.repo = "/r", .merged = true, .into = "main"}),
       R"({"repo":"/r","merged":true,"ahead":0,"branch":null,"into":"main","unknown":null,"gone":false})"},
      {"not merged, development branch",
       Json(RootMerge{.repo = "/r", .ahead = 3, .branch = "feat"}),
       R"({"repo":"/r","merged":false,"ahead":3,"branch":"feat","into":null,"unknown":null,"gone":false})"},
      {"unknown", Json(RootMerge{.repo = "/r", .unknown = "no base"}),
       R"({"repo":"/r","merged":false,"ahead":0,"branch":null,"into":null,"unknown":"no base","gone":false})"},
      {"gone", Json(RootMerge{.repo = "/r", .merged = true, .gone = true}),
       R"({"repo":"/r","merged":true,"ahead":0,"branch":null,"into":null,"unknown":null,"gone":true})"},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since every row fails at the same source line.
    SCOPED_TRACE(c.name);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(write_json(c.json), c.text);
  }
}

// The byte ff cannot occur in valid UTF-8. Going through Answer covers its constructor as well:
// the "a" survives and ff becomes ef bf bd, the encoding of U+FFFD.
TEST(PayloadsTest, InvalidUtf8IsReplacedNotFatal) {
  const Answer answer(nlohmann::ordered_json(FileContent{.content = "a\xff"}));
  EXPECT_EQ(answer.text(), "{\"content\":\"a\xef\xbf\xbd\"}");
}

}  // namespace
}  // namespace mq::lib
