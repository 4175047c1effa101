// Tests of the close's pure parts: glob matching, lanes, record names, task ids, the engine
// record's preconditions.
#include "governance/close/chain.h"
#include "governance/close/fnmatch.h"
#include "governance/close/record.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

namespace mq::governance::close {
namespace {

namespace fs = std::filesystem;
using git::testing::TempDir;
using git::testing::write_file;

// Checks the helper functions of the close, mostly as tables of inputs and expected answers.
// Matching, lane and written-file cases work on text alone, while the record-path, record-file and
// engine tests build a temporary folder of their own, because those cases depend on what is on
// disk. The first record-path test relies on its order: it creates each name it was offered before
// it asks again. The engine test starts from one accepted record and changes copies of it.
TEST(OwnedGlobs, Matching) {
  struct Case {
    std::string_view glob;
    std::string_view path;
    bool covered;
  };
  // "[" against itself passes through the equal-text shortcut in matches, before any pattern is
  // read. In "[ac-]" the last "-" has no character after it to end a range, so it stands for
  // itself. "[!]" negates an empty set and so takes any one character. For "a*b*c" on "aXbYbZc"
  // the second star starts with an empty run and grows over "YbZ" until "c" fits.
  const Case cases[] = {
      {"model/domains/**", "model/domains", true},
      {"model/domains/**", "model/domains/a.yaml", true},
      {"model/domains/**", "model/domains/x/y.yaml", true},
      {"model/domains/**", "model/domainsx", false},
      {"features/*.yaml", "features/a.yaml", true},
      {"features/*.yaml", "features/a/b.yaml", true},  // "*" crosses "/"
      {"features/*.yaml", "features/a.yml", false},
      {"a?c", "abc", true},
      {"a?c", "a/c", true},
      {"a?c", "ac", false},
      {"[!a]x", "bx", true},
      {"[!a]x", "ax", false},
      {"[^a]x", "ax", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[ac-]x", "-x", true},
      {"[ac-]x", "bx", false},
      {"[]", "", false},
      {"[]", "]", false},
      {"[]x", "]x", false},
      {"[!]", "q", true},
      {"[", "[", true},
      {"[", "a", false},
      {"a[b", "a[b", true},
      {"docs/spec.md", "docs/spec.md", true},
      {"docs/spec.md", "docs/spec.md/extra", false},
      {"*", "", true},
      {"*", "any/path/at/all", true},
      {"*.md", "notes.md.txt", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"?", "é", true},  // one character, not one byte
      {"caf?", "café", true},
      {"[é]", "é", true},
      {"Docs/*", "docs/a", false},  // case-sensitive
  };
  for (const auto& c : cases) {
    // The loop goes on after a mismatch, so the glob and path are printed to tell which row
    // failed.
    EXPECT_EQ(matches(c.glob, c.path), c.covered) << c.glob << " ~ " << c.path;
  }
}

// Both sides of the slash must have text: "/x" and "lane/" have no lane, just like a name with no
// slash at all. Later slashes belong to the rest, so "lane/a/b" is in "lane".
TEST(CloseLane, TheTextBeforeTheFirstSlash) {
  EXPECT_EQ(lane_of("main"), std::nullopt);
  EXPECT_EQ(lane_of("/x"), std::nullopt);
  EXPECT_EQ(lane_of("lane/"), std::nullopt);
  EXPECT_EQ(lane_of("HEAD"), std::nullopt);
  EXPECT_EQ(lane_of("lane/a/b"), "lane");
}

// record_path_in only looks for a free name and creates nothing, so each answer is written to disk
// before the next call. The time stays fixed to force the numbered names.
TEST(CloseRecordPath, NeverReplacesAnEarlierRecord) {
  TempDir dir;
  const fs::path folder = dir.path() / "closures";
  const std::string now = "2026-12-16T10:11:12Z";
  EXPECT_EQ(record_path_in(folder, "t1", "T1", now).value(), folder / "t1" / "T1.json");
  write_file(folder / "t1" / "T1.json", "{}");
  // The colons of the time become hyphens in the name; the rest of the stamp is kept.
  EXPECT_EQ(record_path_in(folder, "t1", "T1", now).value(), folder / "t1" / "T1.2026-12-16T10-11-12Z.json");
  write_file(folder / "t1" / "T1.2026-12-16T10-11-12Z.json", "{}");
  // The first stamped name carries no number, so the count shows up from "-2" on.
  EXPECT_EQ(record_path_in(folder, "t1", "T1", now).value(), folder / "t1" / "T1.2026-12-16T10-11-12Z-2.json");
  write_file(folder / "t1" / "T1.2026-12-16T10-11-12Z-2.json", "{}");
  EXPECT_EQ(record_path_in(folder, "t1", "T1", now).value(), folder / "t1" / "T1.2026-12-16T10-11-12Z-3.json");
  // A "/" between ordinary components is a sub-folder.
  EXPECT_EQ(record_path_in(folder, "t1", "gov/T2", now).value(), folder / "t1" / "gov" / "T2.json");
}

TEST(CloseRecordPath, RefusesIdsThatLeaveTheirFolder) {
  TempDir dir;
  // The last id needs its explicit length 3: built from the literal alone, the string would end at
  // the NUL and be the valid id "a".
  for (const std::string& task : {std::string(""), std::string("a\\b"), std::string("/etc/x"), std::string("a//b"),
                                 std::string("a/"), std::string("./a"), std::string("a/../../b"), std::string(".."),
                                 std::string("a\0b", 3)}) {
    auto refused = record_path_in(dir.path(), "t1", task, "now");
    // Stops here on an accepted id, because error() may only be read from a result that holds one.
    ASSERT_FALSE(refused.has_value()) << task;
    EXPECT_EQ(refused.error().kind(), "ioError") << task;
  }
  // A thread id is a single folder name, so "a/b" is refused here although a task id may contain a
  // slash.
  for (const std::string thread : {"", "..", "a/b"}) {
    EXPECT_FALSE(record_path_in(dir.path(), thread, "T1", "now").has_value()) << thread;
  }
  // Dots are refused only when they make up a whole component, not inside a longer name.
  EXPECT_TRUE(record_path_in(dir.path(), "t1", "T.1..x", "now").has_value());
}

TEST(CloseRecordFile, PrettyWithEveryKeyAndNoFinalNewline) {
  TempDir dir;
  const fs::path path = dir.path() / "closures" / "t1" / "T1.json";
  // commit and done are left unset on purpose: the expected text must still show both keys, as
  // null.
  ClosureRecord record{.thread_id = "t1",
                       .task_id = "T1",
                       .root = "/w/gov",
                       .branch = "lane/t1",
                       .proposal = "https://x/pull/1",
                       .engine = {.path = "/bin/q", .version = std::nullopt},
                       .validations = {{"check", 0}, {"diff", std::nullopt}},
                       .at = "2026-12-16T10:11:12Z"};
  ASSERT_TRUE(save_record(path, record).has_value());
  // Compared as exact text, so key order, indentation and the missing final newline are all fixed
  // by this test. The "diff" step without a code must stay in the list with null.
  EXPECT_EQ(git::testing::read_file(path),
            "{\n  \"threadId\": \"t1\",\n  \"taskId\": \"T1\",\n  \"root\": \"/w/gov\",\n  \"branch\": \"lane/t1\",\n"
            "  \"commit\": null,\n  \"proposal\": \"https://x/pull/1\",\n"
            "  \"engine\": {\n    \"path\": \"/bin/q\",\n    \"version\": null\n  },\n"
            "  \"validations\": [\n    {\n      \"step\": \"check\",\n      \"code\": 0\n    },\n"
            "    {\n      \"step\": \"diff\",\n      \"code\": null\n    }\n  ],\n"
            "  \"at\": \"2026-12-16T10:11:12Z\",\n  \"done\": null\n}");
}

TEST(CloseEngineRecord, Preconditions) {
  TempDir dir;
  const fs::path engine = dir.path() / "quillaret";
  write_file(engine, "#!/bin/sh\n");
  const engines::EngineRecord found{.thread_id = "t1",
                                    .resolved_at = "2026-12-16T10:00:00Z",
                                    .environment = {.profile = "p"},
                                    .outcome = engines::Outcome::resolved,
                                    .path = engine.string(),
                                    .version = "0.25.0"};
  // Changes a copy, so no case sees the edits of another, and wraps it in the optional that usable
  // takes.
  auto with = [&](auto change) {
    engines::EngineRecord record = found;
    change(record);
    return std::optional(record);
  };
  // Folds both outcomes into one string, so a case that should pass shows the refusal's kind and
  // message when it fails.
  auto kind_and_message = [](const std::optional<engines::EngineRecord>& record) -> std::string {
    auto refused = usable(record);
    return refused ? "usable" : std::string(refused.error().kind()) + ": " + refused.error().to_string();
  };
  // With no record at all, the message fills its gaps with "none", "no record" and "never", while
  // the data below uses null for the same three.
  EXPECT_EQ(kind_and_message(std::nullopt),
            "closeEngineUnresolved: the engine was not resolved for this thread in its session's environment "
            "(profile: none; searched: no record; at: never). Nothing was run. Start a session of this thread with "
            "an environment that has `quillaret`, and close again.");
  EXPECT_EQ(usable(std::nullopt).error().data().dump(), R"({"profile":null,"resolvedAt":null,"searched":null})");
  EXPECT_EQ(usable(with([](auto& r) {
                     r.outcome = engines::Outcome::unresolved;
                     r.path.reset();
                     r.searched = "/bin";
                   }))
                .error()
                .data()
                .dump(),
            R"({"profile":"p","resolvedAt":"2026-12-16T10:00:00Z","searched":"/bin"})");
  // A resolved outcome is not enough: the path must still lead to something at the time of the
  // close.
  EXPECT_EQ(usable(with([&](auto& r) { r.path = (dir.path() / "gone").string(); })).error().kind(),
            "closeEngineUnresolved");
  // A folder exists at this path, yet it does not count as an engine.
  EXPECT_EQ(usable(with([&](auto& r) { r.path = dir.path().string(); })).error().kind(), "closeEngineUnresolved");
  // A missing version is refused like one that is too old, and is reported as "unknown".
  EXPECT_EQ(usable(with([](auto& r) { r.version.reset(); })).error().data().dump(),
            R"({"found":"unknown","minimum":"0.25.0"})");
  // The parts are compared from the left: 24 is below 25, so the patch number 9 does not help.
  EXPECT_EQ(usable(with([](auto& r) { r.version = "0.24.9"; })).error().data().dump(),
            R"({"found":"0.24.9","minimum":"0.25.0"})");
  // A version with two parts counts as 0.25.0, and the minimum itself is accepted.
  EXPECT_EQ(kind_and_message(with([](auto& r) { r.version = "0.25"; })), "usable");
  EXPECT_EQ(kind_and_message(found), "usable");
}

// An absolute path inside the root loses the root's prefix, and a relative one comes back as
// given. The root itself, an empty text and paths that lead outside give nothing.
TEST(WrittenFile, RelativeToTheRootOrInsideIt) {
  EXPECT_EQ(written_file_in("/w/gov", "model/state.json"), "model/state.json");
  EXPECT_EQ(written_file_in("/w/gov", "/w/gov/model/state.json"), "model/state.json");
  EXPECT_EQ(written_file_in("/w/gov", ""), std::nullopt);
  EXPECT_EQ(written_file_in("/w/gov", "/w/other/x"), std::nullopt);
  EXPECT_EQ(written_file_in("/w/gov", "../x"), std::nullopt);
  EXPECT_EQ(written_file_in("/w/gov", "/w/gov"), std::nullopt);
}

}  // namespace
}  // namespace mq::governance::close
