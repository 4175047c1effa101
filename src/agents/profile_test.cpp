// Tests of the agent profile record: its readers' acceptances and messages, its writers and
// equality.
#include "agents/profile.h"

#include <gtest/gtest.h>

namespace mq::agents::profile {
namespace {

namespace json = util::json;

// Feeds JSON texts through the readers and checks either the exact error text or the compact or
// pretty text written back. Most inputs grow from one minimal valid profile built by `with`, so a
// case shows just the part it is about. `read` hands back the failure for the refusal cases, while
// `read_ok` unwraps a success for the writing and equality cases. The tests share no state and may
// run in any order.
json::Result<AgentProfile> read(std::string_view text) { return json::read_text<AgentProfile>(text); }

// A refused text fails the running test but does not stop it: the caller goes on with a default
// profile. The reader's error is fetched only on failure, when there is one to print.
AgentProfile read_ok(std::string_view text) {
  auto profile = read(text);
  EXPECT_TRUE(profile) << (profile ? "" : profile.error().text());
  return profile ? *profile : AgentProfile{};
}

// `more` goes in just before the last brace, so it must be empty or start with a comma. With an
// empty `more` the text is 64 characters long and `resume` has its value at columns 49 to 63; the
// columns expected below are counted from that, so a change here moves them.
std::string with(std::string_view more) {
  return R"({"id":"a","name":"A","command":"agent","resume":{"kind":"none"})" + std::string(more) + "}";
}

TEST(ProfileReader, RefusesWithTheReadersMessageAndPosition) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string message;
  };
  // Columns count from 1 and name the last character read when the fault was noticed. A bad value
  // is reported at its end: "Id" in quotes fills columns 57 to 60, so 60. A missing field shows
  // only at the closing brace, hence 61 for an id resume without args, and a repeated key is
  // reported at the end of the second key. The `replace` calls cut into the minimal text: 15 is
  // the length of the whole resume object, 4 that of the word none.
  const Case cases[] = {
      {"missing required field", R"({"id":"a","name":"A","resume":{"kind":"none"}})",
       "missing field `command` at line 1 column 46"},
      {"duplicate field, also an optional one",
       R"({"id":"a","name":"A","name":"B","command":"c","resume":{"kind":"none"}})",
       "duplicate field `name` at line 1 column 27"},
      {"null for a required field", R"({"id":"a","name":null,"command":"c","resume":{"kind":"none"}})",
       "invalid type: null, expected a string at line 1 column 21"},
      {"resume as a plain string", with("").replace(with("").find(R"({"kind":"none"})"), 15, R"("id")"),
       "invalid type: string \"id\", expected internally tagged enum ResumeStrategy at line 1 column 52"},
      {"unknown resume kind", with("").replace(with("").find("none"), 4, "Id"),
       "unknown variant `Id`, expected one of `none`, `cwd`, `id` at line 1 column 60"},
      {"unknown briefing kind", with(R"(,"briefing":{"kind":"file"})"),
       "unknown variant `file`, expected one of `none`, `arg`, `env` at line 1 column 89"},
      {"unknown step kind", with(R"(,"waitingSetup":{"file":"w","steps":[{"kind":"x"}]})"),
       "unknown variant `x`, expected `file` or `jsonMerge` at line 1 column 111"},
      {"id resume without args", with("").replace(with("").find("none"), 4, "id"),
       "missing field `args` at line 1 column 61"},
      {"tagged record without kind", with(R"(,"briefing":{"args":["x"]})"),
       "missing field `kind` at line 1 column 89"},
      {"second kind", with(R"(,"briefing":{"kind":"none","kind":"arg"})"),
       "duplicate field `kind` at line 1 column 96"},
      // The length named is the index of the first required field the array lacks.
      {"array form stopping before resume", R"(["a","A","c"])",
       "invalid length 5, expected struct AgentProfile with 13 elements at line 1 column 13"},
      {"trailing characters", with("") + " x", "trailing characters at line 1 column 66"},
      {"verify without contains", with(R"(,"waitingSetup":{"file":"w","verify":{"command":"k"}})"),
       "missing field `contains` at line 1 column 115"},
      {"transcript without dir", with(R"(,"transcript":{"format":"f"})"), "missing field `dir` at line 1 column 91"},
      {"waiting setup as a short array", with(R"(,"waitingSetup":[])"),
       "invalid length 0, expected struct WaitingSetup with 4 elements at line 1 column 81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = read(c.text);
    // An accepted text has no error to read, so this ends the whole test at once and the cases
    // after it do not run.
    ASSERT_FALSE(profile);
    EXPECT_EQ(profile.error().text(), c.message);
  }
}

TEST(ProfileReader, DefaultsAndWhatIsWrittenBack) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string compact;
  };
  // Stops after `args` and leaves the object open, because `env` is written between `args` and
  // `resume`. Each expected text adds the rest, closing brace included. `args` is here although
  // `with` gives none, since a missing list is written as an empty one.
  const std::string base = R"({"id":"a","name":"A","command":"agent","args":[])";
  const Case cases[] = {
      {"only the required keys gain an empty args list", with(""), base + R"(,"resume":{"kind":"none"}})"},
      {"cwd without args, or with none, is written without them",
       R"({"resume":{"args":[],"kind":"cwd"},"id":"a","name":"A","command":"agent"})",
       base + R"(,"resume":{"kind":"cwd"}})"},
      {"id with an empty list keeps it",
       R"({"id":"a","name":"A","command":"agent","resume":{"kind":"id","args":[]}})",
       base + R"(,"resume":{"kind":"id","args":[]}})"},
      {"none ignores its other keys", R"({"id":"a","name":"A","command":"agent","resume":{"args":5,"kind":"none"}})",
       base + R"(,"resume":{"kind":"none"}})"},
      {"env null is absent", with(R"(,"env":null)"), base + R"(,"resume":{"kind":"none"}})"},
      {"env empty is kept", with(R"(,"env":{})"), base + R"(,"env":{},"resume":{"kind":"none"}})"},
      {"unknown keys, at the top and inside, are dropped", with(R"(,"zeta":1,"transcript":{"dir":"~/d","x":2,"format":"f"})"),
       base + R"(,"resume":{"kind":"none"},"transcript":{"format":"f","dir":"~/d"}})"},
      {"jsonMerge value keys sorted at every depth, number kinds kept",
       with(R"(,"waitingSetup":{"file":"w","steps":[{"value":{"b":[{"d":1,"c":1.0}],"a":null},"kind":"jsonMerge","path":"~/s","marker":"m"}]})"),
       base + R"(,"resume":{"kind":"none"},"waitingSetup":{"file":"w","steps":[{"kind":"jsonMerge","path":"~/s","marker":"m","value":{"a":null,"b":[{"c":1.0,"d":1}]}}]}})"},
      {"escaped non-ASCII is written as the characters", with(R"(,"waitingFile":"caf\u00e9")"),
       base + R"(,"resume":{"kind":"none"},"waitingFile":"café"})"},
      {"every key, given in reverse, is written in its order",
       R"({"oneShot":{"args":["o"]},"transcript":{"dir":"d","format":"f"},"waitingSetup":{"verify":{"contains":"c",)"
       R"("args":["v"],"command":"k"},"steps":[{"content":"x","path":"p","kind":"file"}],"workingFile":"wk","file":"w"},)"
       R"("workingFile":"wf","waitingFile":"wt","briefing":{"kind":"env","name":"B"},"sessionIdFile":"s",)"
       R"("resume":{"kind":"cwd","args":["r"]},"env":{"Z":"1","A":"2"},"args":["x"],"command":"agent","name":"A","id":"a"})",
       R"({"id":"a","name":"A","command":"agent","args":["x"],"env":{"A":"2","Z":"1"},"resume":{"kind":"cwd","args":["r"]},)"
       R"("sessionIdFile":"s","briefing":{"kind":"env","name":"B"},"waitingFile":"wt","workingFile":"wf",)"
       R"("waitingSetup":{"file":"w","workingFile":"wk","steps":[{"kind":"file","path":"p","content":"x"}],)"
       R"("verify":{"command":"k","args":["v"],"contains":"c"}},"transcript":{"format":"f","dir":"d"},"oneShot":{"args":["o"]}})"},
      {"a waiting setup with only its file", with(R"(,"waitingSetup":{"file":"w"},"oneShot":{})"),
       base + R"(,"resume":{"kind":"none"},"waitingSetup":{"file":"w","steps":[]},"oneShot":{"args":[]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares whole texts, so key order, left-out fields and the lack of white space are checked
    // together.
    EXPECT_EQ(to_compact_text(read_ok(c.text)), c.compact);
  }
}

TEST(ProfileReader, ArrayFormReadsAsTheObjectForm) {
  // Elements stand in the order of the record's fields, and the nested resume is an array too,
  // with its kind first and its args second. The array ends after `resume`, the sixth of 13
  // fields; what follows is optional and stays absent.
  const AgentProfile from_array =
      read_ok(R"(["a","A","agent",["-x"],{"K":"V"},["id",["--resume","{sessionId}"]]])");
  const AgentProfile from_object = read_ok(
      R"({"id":"a","name":"A","command":"agent","args":["-x"],"env":{"K":"V"},"resume":{"kind":"id","args":["--resume","{sessionId}"]}})");
  // Equality covers the absent fields as well, so the short array must not leave an empty value
  // where the object form leaves none.
  EXPECT_EQ(from_array, from_object);
}

TEST(ProfileReader, ArgumentsKeepTheLaterOfARepeatedKeyAndCarryNoPosition) {
  const auto value = nlohmann::ordered_json::parse(R"({"id":"a","name":"A","command":"c","resume":{"kind":"Id"}})");
  // A value already parsed has no text behind it, so the reader has no line or column to report.
  auto profile = json::read_in_memory<AgentProfile>(value);
  ASSERT_FALSE(profile);
  EXPECT_EQ(profile.error().text(), "unknown variant `Id`, expected one of `none`, `cwd`, `id`");
}

TEST(ProfileEquality, EnvAbsenceAndNumberKindsCount) {
  struct Case {
    std::string_view name;
    std::string a;
    std::string b;
    bool equal;
  };
  // Splices `value` in unquoted, so it must be JSON text itself: "1" gives an integer and "1.0" a
  // floating-point number.
  const auto step = [](std::string_view value) {
    return with(R"(,"waitingSetup":{"file":"w","steps":[{"kind":"jsonMerge","path":"p","marker":"m","value":)" +
                std::string(value) + "}]}");
  };
  // The pairs mark the line between layout and content. Key order, line breaks and spacing must
  // not count, while an empty `env`, a number's kind and an argument's text must.
  const Case cases[] = {
      {"env absent vs empty", with(""), with(R"(,"env":{})"), false},
      {"env in another order", with(R"(,"env":{"A":"1","B":"2"})"), with(R"(,"env":{"B":"2","A":"1"})"), true},
      {"1 vs 1.0", step("1"), step("1.0"), false},
      {"members in another order", step(R"({"b":1,"a":2})"), step(R"({"a":2,"b":1})"), true},
      {"layout and key order", with(R"(,"args":["x"])"), "{\n  \"args\": [\"x\"], \"resume\": {\"kind\": \"none\"},\n \"command\": \"agent\", \"name\": \"A\", \"id\": \"a\"}", true},
      {"args differ", with(R"(,"args":["x"])"), with(R"(,"args":["y"])"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides go through `read_ok`, so a text that is refused fails the case even if the
    // comparison happens to give the expected answer.
    EXPECT_EQ(read_ok(c.a) == read_ok(c.b), c.equal);
  }
}

TEST(ProfileWriter, PrettyFormIsTheFileLayout) {
  // Takes an empty `env` and a filled `oneShot` to show both layouts: empty containers stay on one
  // line as {} or [], filled ones put each element on its own line, two spaces deeper.
  const AgentProfile profile = read_ok(with(R"(,"env":{},"oneShot":{"args":["-p","{prompt}"]})"));
  // Fields that are absent, such as `briefing`, leave no line and no null. The text ends at the
  // brace with no line break, so a change in the final bytes fails here too.
  EXPECT_EQ(to_pretty_text(profile),
            "{\n"
            "  \"id\": \"a\",\n"
            "  \"name\": \"A\",\n"
            "  \"command\": \"agent\",\n"
            "  \"args\": [],\n"
            "  \"env\": {},\n"
            "  \"resume\": {\n"
            "    \"kind\": \"none\"\n"
            "  },\n"
            "  \"oneShot\": {\n"
            "    \"args\": [\n"
            "      \"-p\",\n"
            "      \"{prompt}\"\n"
            "    ]\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace mq::agents::profile
