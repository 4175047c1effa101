/*
 * Pins down how the list of per-repository commands is read from and written back to its JSON
 * file. A table of texts goes through load_from, and each rejected text is also tried with save_in
 * and lookup_in, which have to fail the same way and leave the file as it was. A second test
 * follows one file through save, hand-written duplicates, lookup and replacement. The path is
 * passed in each time and lies in a fresh temporary folder, so the cases share no state.
 */
#include "repo_commands/repo_commands.h"

#include <gtest/gtest.h>

#include "git/test_repo.h"

namespace mq::commands {
namespace {

using git::testing::TempDir;

TEST(RepoCommands, ReadingTable) {
  struct Case {
    std::string text;
    bool readable;
    std::string reads_as;  // the list written back, compact
  };
  // A missing args reads as [], a null env vanishes while an empty env {} stays, and unknown keys
  // such as "other" are dropped. A top-level object, a missing repo, a repeated key, a missing
  // command and cut-off text are each refused.
  const std::vector<Case> cases = {
      {R"([{"repo": "/r", "build": {"command": "make"}}])", true, R"([{"repo":"/r","build":{"command":"make","args":[]}}])"},
      {R"([{"repo": "/r", "run": {"command": "x", "args": ["a"], "env": null}, "other": 1}])", true,
       R"([{"repo":"/r","run":{"command":"x","args":["a"]}}])"},
      {R"([{"repo": "/r", "run": {"command": "x", "env": {}}}])", true, R"([{"repo":"/r","run":{"command":"x","args":[],"env":{}}}])"},
      {R"({"repo": "/r"})", false, ""},
      {R"([{"build": {"command": "make"}}])", false, ""},
      {R"([{"repo": "/r", "repo": "/s"}])", false, ""},
      {R"([{"repo": "/r", "build": {"args": []}}])", false, ""},
      {"[", false, ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir.path() / "commands.json";
    git::testing::write_file(path, c.text);
    auto read = load_from(path);
    ASSERT_EQ(read.has_value(), c.readable) << c.text;
    if (read) {
      EXPECT_EQ(nlohmann::ordered_json(*read).dump(), c.reads_as);
      continue;
    }
    EXPECT_EQ(read.error().kind(), "commandsUnreadable");
    EXPECT_NE(read.error().text("reason")->find(" at line 1 column "), std::string::npos) << *read.error().text("reason");
    // A save in this state writes nothing, and a lookup fails the same way.
    EXPECT_EQ(save_in(path, RepoCommands{.repo = "/r"}).error().kind(), "commandsUnreadable");
    EXPECT_EQ(git::testing::read_file(path), c.text);
    EXPECT_EQ(lookup_in(path, "/r", RunKind::build).error().kind(), "commandsUnreadable");
  }
}

TEST(RepoCommands, SaveReplacesTheFirstSameRepoInPlaceAndWritesPrettyBytes) {
  TempDir dir;
  const auto path = dir.path() / "home" / "commands.json";
  // Neither the file nor its "home" folder exists yet: that reads as an empty list, and the save
  // below has to create both.
  EXPECT_TRUE(load_from(path).value().empty());
  const CommandSpec make{.command = "make", .args = {"-j2"}, .env = std::nullopt};
  ASSERT_TRUE(save_in(path, RepoCommands{.repo = "/r", .run = make}));
  EXPECT_EQ(git::testing::read_file(path), R"([
  {
    "repo": "/r",
    "run": {
      "command": "make",
      "args": [
        "-j2"
      ]
    }
  }
])");
  git::testing::write_file(path, R"([{"repo": "/r", "build": {"command": "b"}, "run": {"command": "r"}, "x": 1},
                                     {"repo": "/r/", "build": {"command": "slash"}},
                                     {"repo": "/r", "build": {"command": "second"}}])");
  // Repositories are matched as plain text, so "/r" and "/r/" are two entries; of two equal ones
  // the first answers.
  EXPECT_EQ(lookup_in(path, "/r", RunKind::build).value()->command, "b");
  EXPECT_EQ(lookup_in(path, "/r/", RunKind::build).value()->command, "slash");
  // The lookup succeeds and holds an empty optional: an undeclared command is not an error.
  EXPECT_FALSE(lookup_in(path, "/r", RunKind::test).value());
  EXPECT_FALSE(lookup_in(path, "/r", RunKind::vzk).value());
  EXPECT_FALSE(lookup_in(path, "/other", RunKind::build).value());
  auto saved = save_in(path, RepoCommands{.repo = "/r"});
  ASSERT_TRUE(saved);
  EXPECT_EQ(nlohmann::ordered_json(*saved).dump(),
            R"([{"repo":"/r"},{"repo":"/r/","build":{"command":"slash","args":[]}},{"repo":"/r","build":{"command":"second","args":[]}}])");
  EXPECT_EQ(load_from(path).value(), *saved);
  EXPECT_EQ(git::testing::read_file(path).find("\"x\""), std::string::npos);
  // The third entry still has a build for "/r", but the lookup stops at the first match, which no
  // longer has one.
  EXPECT_EQ(lookup_in(path, "/r", RunKind::build).value(), std::nullopt);
}

TEST(RepoCommands, AFolderAtThePathIsAnIoError) {
  TempDir dir;
  // A path that exists but is no file must not pass for a missing list, which would read as empty.
  EXPECT_EQ(load_from(dir.path()).error().kind(), "ioError");
}

}  // namespace
}  // namespace mq::commands
