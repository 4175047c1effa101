// Tests of the thread record's reader and its file and window forms.
#include "threads/model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/catalog.h"

namespace mq::threads::model {
namespace {

namespace json = util::json;

// The compact form of the record `text` reads as, or "error: " and the reader's message.
std::string reread(std::string_view text) {
  // Both outcomes become one string, so a single table column can hold either the expected record
  // or the expected error. They cannot be confused, as a written record starts with "{".
  auto thread = json::read_text<Thread>(text);
  if (!thread) return "error: " + thread.error().text();
  return json::write(to_json(*thread));
}

// Sends each text through the reader and the writer. Keys may come in any order but are written in
// the record's own, and whatever the record cannot interpret must come back unchanged.
TEST(ThreadRecord, ReadsRecordsOfOtherVersionsAndWritesThemBack) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view written;
  };
  // The accepted texts come first, then the refused ones. A null `sessionId` reads as none, while
  // a null `description` is an error, because that key may be absent but not null. {"done":null}
  // is the state done, whereas {"done":1} is no work state and is kept as it was. A kept `state`
  // moves behind `createdAt` and is sorted with the other kept keys: alpha, state, zeta. Error
  // columns are exact: in the repeated `id` case the first pair with its brace and comma takes 10
  // characters and the second key 4 more, hence column 14.
  const Case cases[] = {
      {"every field, written in its order",
       R"({"createdAt":"2026-01-01T00:00:00Z","startedAt":"2026-01-02T00:00:00Z","state":"stopped",
           "specLevel":"L2","branch":"b","role":"dev","developmentId":"d","sessionId":"s",
           "agentProfileId":"p","roots":[{"role":"governance","worktree":"/w","repo":"/r"}],
           "description":"x","name":"N","id":"t"})",
       R"({"id":"t","name":"N","description":"x","roots":[{"repo":"/r","worktree":"/w","role":"governance"}],"agentProfileId":"p","sessionId":"s","developmentId":"d","role":"dev","branch":"b","specLevel":"L2","state":"stopped","startedAt":"2026-01-02T00:00:00Z","createdAt":"2026-01-01T00:00:00Z"})"},
      {"no description, optional texts null",
       R"({"id":"t","name":"N","roots":[],"agentProfileId":"p","sessionId":null,"branch":null,"createdAt":"c"})",
       R"({"id":"t","name":"N","description":"","roots":[],"agentProfileId":"p","createdAt":"c"})"},
      {"state as text",
       R"({"id":"t","name":"N","roots":[],"agentProfileId":"p","createdAt":"c","state":"progress"})",
       R"({"id":"t","name":"N","description":"","roots":[],"agentProfileId":"p","state":"progress","createdAt":"c"})"},
      {"state as a one-key object",
       R"({"id":"t","name":"N","roots":[],"agentProfileId":"p","createdAt":"c","state":{"done":null}})",
       R"({"id":"t","name":"N","description":"","roots":[],"agentProfileId":"p","state":"done","createdAt":"c"})"},
      {"state null",
       R"({"id":"t","name":"N","roots":[],"agentProfileId":"p","createdAt":"c","state":null})",
       R"({"id":"t","name":"N","description":"","roots":[],"agentProfileId":"p","createdAt":"c"})"},
      {"unknown state kept among the kept keys in key order",
       R"({"zeta":1,"id":"t","name":"N","roots":[],"agentProfileId":"p","createdAt":"c","state":"paused","alpha":[true]})",
       R"({"id":"t","name":"N","description":"","roots":[],"agentProfileId":"p","createdAt":"c","alpha":[true],"state":"paused","zeta":1})"},
      {"state of another shape kept as it was",
       R"({"id":"t","name":"N","roots":[],"agentProfileId":"p","createdAt":"c","state":{"done":1}})",
       R"({"id":"t","name":"N","description":"","roots":[],"agentProfileId":"p","createdAt":"c","state":{"done":1}})"},
      {"a repeated unknown key keeps its last value",
       R"({"id":"t","name":"N","roots":[],"agentProfileId":"p","createdAt":"c","x":1,"x":{"b":2,"a":1}})",
       R"({"id":"t","name":"N","description":"","roots":[],"agentProfileId":"p","createdAt":"c","x":{"b":2,"a":1}})"},
      {"unknown keys of a root dropped",
       R"({"id":"t","name":"N","roots":[{"repo":"/r","worktree":"/w","role":{"governed":null},"extra":1}],"agentProfileId":"p","createdAt":"c"})",
       R"({"id":"t","name":"N","description":"","roots":[{"repo":"/r","worktree":"/w","role":"governed"}],"agentProfileId":"p","createdAt":"c"})"},
      {"no createdAt", R"({"id":"t","name":"N","roots":[],"agentProfileId":"p"})",
       "error: missing field `createdAt` at line 1 column 53"},
      {"name null", R"({"id":"t","name":null,"roots":[],"agentProfileId":"p","createdAt":"c"})",
       "error: invalid type: null, expected a string at line 1 column 21"},
      {"description null", R"({"id":"t","name":"N","description":null,"roots":[],"agentProfileId":"p","createdAt":"c"})",
       "error: invalid type: null, expected a string at line 1 column 39"},
      {"a known key twice", R"({"id":"t","id":"u","name":"N","roots":[],"agentProfileId":"p","createdAt":"c"})",
       "error: duplicate field `id` at line 1 column 14"},
      {"state twice", R"({"id":"t","name":"N","roots":[],"agentProfileId":"p","createdAt":"c","state":"done","state":"x"})",
       "error: duplicate field `state` at line 1 column 91"},
      {"roots not a list", R"({"id":"t","name":"N","roots":{},"agentProfileId":"p","createdAt":"c"})",
       "error: invalid type: map, expected a sequence at line 1 column 29"},
      {"root without a worktree", R"({"id":"t","name":"N","roots":[{"repo":"/r","role":"governed"}],"agentProfileId":"p","createdAt":"c"})",
       "error: missing field `worktree` at line 1 column 61"},
      {"root of an unknown role", R"({"id":"t","name":"N","roots":[{"repo":"/r","worktree":"/w","role":"owner"}],"agentProfileId":"p","createdAt":"c"})",
       "error: unknown variant `owner`, expected `governance` or `governed` at line 1 column 73"},
      {"not an object", R"(["t","N",[],"p","c"])", "error: invalid type: sequence, expected struct RawThread at line 1 column 0"},
      {"text after the object", R"({"id":"t","name":"N","roots":[],"agentProfileId":"p","createdAt":"c"} x)",
       "error: trailing characters at line 1 column 71"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since all rows fail at the same line.
    SCOPED_TRACE(c.name);
    // EXPECT lets the remaining rows run after a failure. The comparison is of whole strings, so a
    // change in key order or in the wording of an error shows up here too.
    EXPECT_EQ(reread(c.text), c.written);
  }
}

TEST(ThreadRecord, FileFormIsPrettyAndReadsBackEqual) {
  // The description and the optional texts are left unset on purpose: the file must show the first
  // as "" and have no key at all for the others.
  Thread thread{.id = "t1", .name = "Fix it", .roots = {{"/r", "/r/.worktrees/r/fix-it", Role::governed}},
                .agent_profile_id = "claude", .state = ThreadState::not_started, .created_at = "2026-12-15T09:05:03Z"};
  // A key the record does not know, which must be written after `createdAt`; as an empty list it
  // also fixes that `[]` stays on one line.
  thread.extra["zz"] = nlohmann::ordered_json::array();
  // The process id keeps test processes that run at the same time out of each other's folder.
  const auto folder = std::filesystem::temp_directory_path() / ("mq-thread-model-" + std::to_string(::getpid()));
  // Goes through the catalog's writer rather than `to_json` alone, so the file's name, taken from
  // the id, and its layout are tested together.
  ASSERT_TRUE(mq::catalog::write(folder, thread.id, thread));
  std::ifstream in(folder / "t1.json");
  std::stringstream text;
  // Takes the file's bytes as they are, so that the comparison below covers the white space: two
  // spaces for each level and no line break after the last brace.
  text << in.rdbuf();
  EXPECT_EQ(text.str(), R"({
  "id": "t1",
  "name": "Fix it",
  "description": "",
  "roots": [
    {
      "repo": "/r",
      "worktree": "/r/.worktrees/r/fix-it",
      "role": "governed"
    }
  ],
  "agentProfileId": "claude",
  "state": "not_started",
  "createdAt": "2026-12-15T09:05:03Z",
  "zz": []
})");
  // Thread equality goes field by field and includes `extra`, so "zz" must return as a kept key
  // and the fields left unset must still be none. A failed read compares unequal as well.
  EXPECT_EQ(json::read_text<Thread>(text.str()), thread);
  std::filesystem::remove_all(folder);
}

TEST(ThreadRecord, BranchIsTheRecordedOneElseTheId) {
  // The recorded branch wins even though an id is present. The choice depends only on whether a
  // branch is recorded, so an empty recorded text would be returned as it is, not replaced by the
  // id.
  EXPECT_EQ(branch_of(Thread{.id = "t1", .branch = "fix-it"}), "fix-it");
  EXPECT_EQ(branch_of(Thread{.id = "t1"}), "t1");
}

}  // namespace
}  // namespace mq::threads::model
