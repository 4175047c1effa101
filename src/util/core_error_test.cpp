// Tests of CoreError: message rendering rules, the data object and the serialized error object.
#include "util/core_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace mq {
namespace {

using nlohmann::json;

struct Case {
  std::string_view name;
  CoreError error;
  std::string_view message;
};

// EXPECT rather than ASSERT lets the rows after a mismatch still run, and the trace puts the row's
// name in the failure.
void expect_messages(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.to_string(), c.message);
  }
}

TEST(CoreError, UnitVariantHasEmptyDataAndLeftBehind) {
  const CoreError error = CoreError::no_home_dir();
  EXPECT_EQ(error.kind(), "noHomeDir");
  EXPECT_EQ(error.serialize().dump(),
            R"({"data":{},"kind":"noHomeDir","leftBehind":[],"message":"no home directory is available"})");
}

// nlohmann's default json orders object members by name, so path, given first to file_too_large,
// is dumped after bytes and limit. Positional fields get the keys "0" and "1" in argument order.
TEST(CoreError, SerializedMembersAreSortedByName) {
  const CoreError error = CoreError::path_outside_root("/x", "/r");
  EXPECT_EQ(error.serialize().dump(),
            R"({"data":{"0":"/x","1":"/r"},"kind":"pathOutsideRoot","leftBehind":[],)"
            R"("message":"'/x' is outside the root '/r' and will not be touched"})");
  EXPECT_EQ(CoreError::file_too_large({.path = "a.bin", .bytes = 12, .limit = 10}).serialize().dump(),
            R"({"data":{"bytes":12,"limit":10,"path":"a.bin"},"kind":"fileTooLarge","leftBehind":[],)"
            R"("message":"'a.bin' is 12 bytes; the limit for a file tab is 10"})");
}

// The separator belongs to the variant: the dirty message joins its roots with ", " and the
// unmerged one with "; ". Both also copy the list into leftBehind.
TEST(CoreError, ThreadRemovalListsJoinAndFillLeftBehind) {
  const CoreError dirty = CoreError::thread_dirty("t1", {"/w/a", "/w/b"});
  EXPECT_EQ(dirty.to_string(), "thread 't1' has uncommitted changes in: /w/a, /w/b");
  EXPECT_EQ(dirty.serialize()["leftBehind"], json({"/w/a", "/w/b"}));
  // nlohmann reads a braced list as an object only when every element is itself a pair starting
  // with a string, so this is an object while the two plain paths above make an array.
  EXPECT_EQ(dirty.data(), json({{"id", "t1"}, {"roots", {"/w/a", "/w/b"}}}));

  const CoreError unmerged = CoreError::thread_unmerged("t1", {"/w/a", "/w/b"});
  EXPECT_EQ(unmerged.to_string(),
            "thread 't1' has work that is on no integration branch: /w/a; /w/b.          Nothing was "
            "deleted. Integrate it, or confirm explicitly that you accept losing it.");
  EXPECT_EQ(unmerged.serialize()["leftBehind"], json({"/w/a", "/w/b"}));
}

// The message is the cause's own message followed by the rollback sentence. The outer leftBehind
// holds just the rollback's /x and /y; the cause's paths, /w/a and /w/b, stay under data.cause.
TEST(CoreError, RollbackIncompleteNestsItsCauseWholeInData) {
  const CoreError error = CoreError::rollback_incomplete(
      CoreError::thread_not_fully_removed("t1", {"/w/a", "/w/b"}), {"/x", "/y"});
  EXPECT_EQ(error.to_string(),
            "thread 't1' was not fully removed; these are still on disk: /w/a; /w/b. What is more, the "
            "rollback left these behind: /x; /y");
  EXPECT_EQ(
      error.serialize().dump(),
      R"({"data":{"cause":{"data":{"id":"t1","leftBehind":["/w/a","/w/b"]},"kind":"threadNotFullyRemoved",)"
      R"("leftBehind":["/w/a","/w/b"],"message":"thread 't1' was not fully removed; these are still on disk: /w/a; /w/b"},)"
      R"("leftBehind":["/x","/y"]},"kind":"rollbackIncomplete","leftBehind":["/x","/y"],)"
      R"("message":"thread 't1' was not fully removed; these are still on disk: /w/a; /w/b. What is more, )"
      R"(the rollback left these behind: /x; /y"})");
  ASSERT_NE(error.cause(), nullptr);
  EXPECT_EQ(error.cause()->kind(), "threadNotFullyRemoved");

  const CoreError copy = error;  // the cause is owned: a copy is equal and independent
  EXPECT_EQ(copy, error);
  // Compares addresses: equal pointers would mean that the copy shares its cause, while the check
  // before compares values.
  EXPECT_NE(copy.cause(), error.cause());
}

// An absent code has its own wording per variant: for task_done_engine 3 gives "it exited 3" and
// nullopt "it exited without a code", whereas formalize_failed says "with code 2" or "with no exit
// code". A negative code keeps its sign.
TEST(CoreError, ExitCodesRender) {
  expect_messages({
      {"66 with code", CoreError::task_done_engine(3, "no"),
       "the engine did not record that task as done (it exited 3). It said: no"},
      {"66 without code", CoreError::task_done_engine(std::nullopt, "no"),
       "the engine did not record that task as done (it exited without a code). It said: no"},
      {"70 negative code", CoreError::close_validation_failed({.step = "lint", .code = -1, .output = "o"}),
       "the lint validation exited -1; nothing was staged and nothing was written to git. It said: o"},
      {"156 with code", CoreError::formalize_failed(2, "e"),
       "the agent exited with code 2 and left no answer. What it wrote on its error output: e"},
      {"156 without code", CoreError::formalize_failed(std::nullopt, "e"),
       "the agent exited with no exit code and left no answer. What it wrote on its error output: e"},
  });
}

// initFailed, cloneFailed and adoptFailed write the code as decimal text, 128 as "128", and an
// absent one as "". The other kinds in the table give a JSON number, or null when it is absent.
TEST(CoreError, AbsentExitCodeInDataIsEmptyTextOnlyForProjectCreation) {
  struct DataCase {
    std::string_view name;
    CoreError error;
    json code;
  };
  const DataCase cases[] = {
      {"initFailed absent", CoreError::init_failed(std::nullopt, "t"), ""},
      {"initFailed present", CoreError::init_failed(128, "t"), "128"},
      {"cloneFailed absent", CoreError::clone_failed(std::nullopt, "t"), ""},
      {"adoptFailed present", CoreError::adopt_failed({.code = -2, .text = "t", .clone = "/c"}), "-2"},
      {"closeValidationFailed absent",
       CoreError::close_validation_failed({.step = "s", .code = std::nullopt, .output = "o"}), nullptr},
      {"taskDoneEngine present", CoreError::task_done_engine(1, "o"), 1},
      {"formalizeFailed absent", CoreError::formalize_failed(std::nullopt, "e"), nullptr},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.data()["code"], c.code);
  }
}

// Each absent part has its own filler in the message (none, no record, never), but in data all
// three are null under keys that are still present.
TEST(CoreError, CloseEngineUnresolvedNamesWhatIsUnknown) {
  const CoreError nothing = CoreError::close_engine_unresolved({});
  EXPECT_EQ(nothing.to_string(),
            "the engine was not resolved for this thread in its session's environment (profile: none; "
            "searched: no record; at: never). Nothing was run. Start a session of this thread with an "
            "environment that has `quillaret`, and close again.");
  EXPECT_EQ(nothing.data(), json({{"profile", nullptr}, {"resolvedAt", nullptr}, {"searched", nullptr}}));

  const CoreError known = CoreError::close_engine_unresolved(
      {.profile = "claude", .searched = "/bin:/usr/bin", .resolved_at = "2026-01-02T03:04:05Z"});
  EXPECT_EQ(known.to_string(),
            "the engine was not resolved for this thread in its session's environment (profile: claude; "
            "searched: /bin:/usr/bin; at: 2026-01-02T03:04:05Z). Nothing was run. Start a session of this "
            "thread with an environment that has `quillaret`, and close again.");
}

// The parenthesised path list appears only when paths is not empty. half_merged picks the ending
// of the conflict message, and git's own text, boom, is shown only when the merge could not be
// aborted.
TEST(CoreError, MergeMessagesDependOnPathsAndHalfMerged) {
  expect_messages({
      {"refused without paths", CoreError::development_merge_refused({.branch = "main", .reason = "r"}),
       "the task's branch was not merged into 'main': r. Nothing was touched."},
      {"refused with paths",
       CoreError::development_merge_refused({.branch = "main", .reason = "r", .paths = {"a", "b"}}),
       "the task's branch was not merged into 'main': r (a, b). Nothing was touched."},
      {"conflicted, aborted",
       CoreError::development_merge_conflicted({.paths = {"a", "b"}, .message = "boom", .half_merged = false}),
       "merging the task's branch clashed in: a, b. The merge was aborted and the development worktree "
       "is as it was."},
      {"conflicted, half-merged",
       CoreError::development_merge_conflicted({.paths = {"a"}, .message = "boom", .half_merged = true}),
       "merging the task's branch clashed in: a. The merge could NOT be aborted, so the development "
       "worktree is left half-merged. Git said: boom"},
  });
  // The message of an aborted merge leaves boom out, so data is where a caller can still read it.
  const CoreError aborted =
      CoreError::development_merge_conflicted({.paths = {"a"}, .message = "boom", .half_merged = false});
  EXPECT_EQ(aborted.data(), json({{"halfMerged", false}, {"message", "boom"}, {"paths", {"a"}}}));
}

// The count is written in data as its decimal text: 2 becomes "2", and a JSON number 2 would not
// compare equal.
TEST(CoreError, CountOfTopologyAmbiguousIsTextInData) {
  const CoreError error = CoreError::topology_ambiguous("topology.yaml", 2);
  EXPECT_EQ(error.to_string(), "topology.yaml declares the residence 2 times at the top level; it is left untouched.");
  EXPECT_EQ(error.data()["count"], "2");
}

// Comparing the whole data object also proves that upstream has no key there.
TEST(CoreError, TheRefreshTrunkIsInTheMessageOnly) {
  const CoreError half = CoreError::governance_refresh_incomplete(
      {.message = "boom", .paths = {"a", "b"}, .upstream = "origin/trunk"});
  EXPECT_EQ(half.to_string(),
            "merging origin/trunk clashed in: a, b and the merge could not be aborted, so the governance worktree is "
            "left half-merged. Git said: boom");
  EXPECT_EQ(half.data(), json({{"message", "boom"}, {"paths", {"a", "b"}}}));
}

// Unlike the code of initFailed, an absent length is null rather than empty text, and a present
// one remains a number.
TEST(CoreError, AbsentAnswerLengthIsNullInData) {
  EXPECT_EQ(CoreError::formalize_answer_too_long(std::nullopt, 4000).data(),
            json({{"length", nullptr}, {"max", 4000}}));
  EXPECT_EQ(CoreError::formalize_answer_too_long(4100, 4000).data(), json({{"length", 4100}, {"max", 4000}}));
}

TEST(CoreError, BracketFormQuotesAndEscapesEntries) {
  // The escapes row passes an explicit length of 8, since a plain literal would end at its
  // embedded NUL and leave just "n".
  expect_messages({
      {"empty", CoreError::development_dirty("d", {}), "the development 'd' has uncommitted changes in: []"},
      {"plain", CoreError::development_unmerged("d", {"/w/a", "/w/b"}),
       R"(the development 'd' has unintegrated work in: ["/w/a", "/w/b"])"},
      {"escapes", CoreError::development_not_fully_removed("d", {"q\"b\\", std::string("n\0t\tr\rl\n", 8)}),
       R"(the development 'd' was not fully removed: ["q\"b\\", "n\0t\tr\rl\n"])"},
      {"non-printable", CoreError::development_dirty("d", {"\x1b[0m\x7f", "caf\xc3\xa9\xe2\x80\x8b"}),
       "the development 'd' has uncommitted changes in: [\"\\u{1b}[0m\\u{7f}\", \"caf\xc3\xa9\\u{200b}\"]"},
      {"two lists",
       CoreError::development_repositories_unknown({.id = "d", .named = {"x"}, .declared = {"a", "b"}}),
       R"(the development 'd' cannot be launched: none of the repositories named (["x"]) is a governed )"
       R"(root of this plan, which declares ["a", "b"])"},
  });
}

// These three show the list in the message and keep it in data, yet leave leftBehind empty, unlike
// the thread variants. Size 2 is one entry for the id and one for the list.
TEST(CoreError, DevelopmentTwinsKeepTheirListsOnlyInData) {
  const CoreError errors[] = {
      CoreError::development_dirty("d", {"/w/a"}),
      CoreError::development_unmerged("d", {"/w/a"}),
      CoreError::development_not_fully_removed("d", {"/w/a"}),
  };
  for (const CoreError& error : errors) {
    SCOPED_TRACE(error.kind());
    EXPECT_EQ(error.serialize()["leftBehind"], json::array());
    EXPECT_EQ(error.data().size(), 2u);
  }
}

// The kind rootMissing does not tell which situation occurred; the message does. The no_governance
// factory takes no path, so its data is an empty object instead of one with a path key.
TEST(CoreError, RootMissingVariantsShareTheKindWithTheirOwnMessages) {
  expect_messages({
      {"gone", CoreError::root_missing_gone("/w/a"),
       "the root /w/a is gone: it does not exist, it is empty, or it stopped being a git worktree.   "
       "       The thread cannot be used; delete it and, if you need it, create it again."},
      {"nothing to start", CoreError::root_missing_nothing_to_start("/w/a"),
       "nothing can be started in /w/a: that directory is not there. If it was a worktree that got "
       "deleted, create it there again."},
      {"not mounted", CoreError::root_missing_not_mounted("/w/a"),
       "/w/a is not a mounted root of this thread. Pick another one."},
      {"no governance", CoreError::root_missing_no_governance(),
       "this thread has no governance root, and a specification test has nothing to run without one."},
  });
  EXPECT_EQ(CoreError::root_missing_gone("/p").kind(), "rootMissing");
  EXPECT_EQ(CoreError::root_missing_no_governance().kind(), "rootMissing");
  EXPECT_EQ(CoreError::root_missing_no_governance().data(), json::object());
  EXPECT_EQ(CoreError::root_missing_not_mounted("/p").data(), json({{"path", "/p"}}));
}

// The text is already the finished message: it must come back unchanged, with {0} left as it is
// rather than filled in as a placeholder, and be stored under the positional key "0".
TEST(CoreError, TaskValidationKindsCarryTheWholeMessage) {
  const std::string text = "la tarea {0} no es válida: 'x'";
  const CoreError errors[] = {
      CoreError::task_text_invalid(text),        CoreError::task_description_invalid(text),
      CoreError::task_identifiers_invalid(text), CoreError::task_priority_invalid(text),
      CoreError::tasks_import_invalid(text),
  };
  for (const CoreError& error : errors) {
    SCOPED_TRACE(error.kind());
    EXPECT_EQ(error.to_string(), text);
    EXPECT_EQ(error.data(), json({{"0", text}}));
  }
}

// The enumerator needs its underscore because default is a C++ keyword; message and data both show
// the plain word.
TEST(CoreError, TrunkSourceIsAWord) {
  const CoreError error =
      CoreError::trunk_missing({.trunk = "main", .repository = "/r", .source = projects::TrunkSource::default_});
  EXPECT_EQ(error.to_string(),
            "the trunk 'main' (default) is in neither origin/main nor a local branch of /r, so nothing was created.");
  EXPECT_EQ(error.data()["source"], "default");
}

// An errno and an error_code both become the system's text plus the number, ENOENT as 2 and
// permission_denied as 13, while a ready description gets no number. The "io error: " prefix
// belongs to the message; data holds the rest under "0".
TEST(CoreError, FromIoDescribesTheFailure) {
  expect_messages({
      {"errno", CoreError::from_io(ENOENT), "io error: No such file or directory (os error 2)"},
      {"error_code", CoreError::from_io(std::make_error_code(std::errc::permission_denied)),
       "io error: Permission denied (os error 13)"},
      {"description", CoreError::from_io(std::string("unexpected end of file")), "io error: unexpected end of file"},
  });
  EXPECT_EQ(CoreError::from_io(ENOENT).kind(), "ioError");
  EXPECT_EQ(CoreError::from_io(ENOENT).data(), json({{"0", "No such file or directory (os error 2)"}}));
}

// Lookup uses the same keys as data, and the typed accessors return null when the field has
// another type: roots is a list, so text("roots") is null while texts("roots") finds it. An
// unknown key, or a variant without a cause, gives null too.
TEST(CoreError, FieldsAreReachableByDataKey) {
  const CoreError error = CoreError::thread_dirty("t1", {"/w/a"});
  EXPECT_EQ(error.variant(), CoreError::Variant::thread_dirty);
  ASSERT_NE(error.text("id"), nullptr);
  EXPECT_EQ(*error.text("id"), "t1");
  EXPECT_EQ(error.text("roots"), nullptr);
  ASSERT_NE(error.texts("roots"), nullptr);
  EXPECT_EQ(error.texts("roots")->size(), 1u);
  EXPECT_EQ(error.field("missing"), nullptr);
  EXPECT_EQ(error.cause(), nullptr);
  ASSERT_NE(CoreError::thread_not_found("t2").text("0"), nullptr);
}

}  // namespace
}  // namespace mq
