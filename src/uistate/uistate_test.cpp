// Tests of the UI-state file: strict reading, key order on writing, pruning and saving.
#include "uistate/uistate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace mq::uistate {
namespace {

namespace fs = std::filesystem;

// Checks how the UI state is read, written, pruned and saved. Tests on the fixture point
// QUILLARET_HOME at a scratch folder, plant a state file there and go through load, save or prune.
// The record tests work on text in memory, from read_text to to_json and write. Expected output is
// compared as exact text, so a change in key order, number format or error wording fails here.
std::string content(const fs::path& path) {
  std::ifstream in(path);
  // A file that cannot be opened yields an empty string, so a missing file shows up as a failed
  // comparison.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UiStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because the setenv below may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("QUILLARET_HOME")) m_old_home = old;
    // The process id keeps test processes running side by side out of each other's folder;
    // remove_all clears what an earlier run with the same id left.
    m_home = fs::temp_directory_path() / ("mq-uistate-" + std::to_string(::getpid()));
    fs::remove_all(m_home);
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(m_home);
    ::setenv("QUILLARET_HOME", m_old_home.c_str(), 1);
  }
  fs::path file() const { return m_home / "ui-state" / "state.json"; }
  void put_file(const std::string& text) {
    fs::create_directories(file().parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on file before a
    // following load, and it replaces what an earlier loop pass wrote.
    std::ofstream(file()) << text;
  }

  fs::path m_home;
  std::string m_old_home;
};

TEST_F(UiStateTest, NoFileLoadsTheDefaultState) {
  ::testing::internal::CaptureStderr();
  const UiState state = load();
  // A missing file is a normal start, so it must not warn.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // panelSizes and tabs are written even when empty; the other known keys are left out while
  // unset.
  EXPECT_EQ(util::json::write(to_json(state)), R"({"panelSizes":{},"tabs":{}})");
}

TEST_F(UiStateTest, AnyFaultMakesTheWholeFileUnreadable) {
  struct Case {
    std::string_view name;
    std::string text;
  };
  const Case cases[] = {
      {"array", "[]"},
      {"truncated", R"({"activeThread": "a")"},
      {"trailing text", "{} x"},
      {"tabs null", R"({"tabs": null})"},
      {"tabs twice", R"({"tabs": {}, "tabs": {}})"},
      {"tab without path", R"({"activeThread": "t", "tabs": {"t": {"files": [{"root": "/r"}]}}})"},
      {"too many array elements", R"({"panelSizes": [1, 2, 3, true, true, 4, true, 9]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(c.text);
    ::testing::internal::CaptureStderr();
    const UiState state = load();
    const std::string warning = ::testing::internal::GetCapturedStderr();
    // No part of a faulty file survives: the truncated case holds a complete activeThread "a"
    // before the fault, yet the result equals a default state.
    EXPECT_EQ(state, UiState{});
    EXPECT_TRUE(warning.starts_with("[uistate] " + file().string() + " is unreadable, starting fresh: "))
        << warning;
    EXPECT_NE(warning.find(" at line "), std::string::npos) << warning;
  }
}

TEST_F(UiStateTest, ASaveWritesKnownKeysInOrderAndKeepsUnknownTopLevelKeys) {
  // The second "t" replaces the first, so only last.md remains, whereas a repeated known field
  // such as tabs is refused. The array [240, 180] fills rail and tree by position. The null
  // activeThread, the empty runRoots and the unknown "other" inside a thread are not written back.
  put_file(R"({
    "zeta": [1, 2.0], "activeThread": null, "alpha": {"b": 1, "a": 240.0},
    "panelSizes": [240, 180],
    "tabs": {"t": {"files": [["/r", "a.md"], {"root": "/r", "path": "b.md", "diff": {"staged": true}}],
                   "other": 1},
             "t": {"files": [["/r", "last.md"]]}},
    "collapsedNodes": [], "view": {}, "runRoots": {}, "activeProject": "p"
  })");
  const UiState state = load();
  ASSERT_TRUE(save(state));
  // Unknown keys follow the known ones, alpha before zeta although the input has them reversed.
  // Their values stay untouched: 1 and 2.0 keep their forms and "b" stays ahead of "a", while the
  // known size 240 becomes 240.0.
  EXPECT_EQ(content(file()), R"({
  "activeProject": "p",
  "collapsedNodes": [],
  "panelSizes": {
    "rail": 240.0,
    "tree": 180.0
  },
  "tabs": {
    "t": {
      "files": [
        {
          "root": "/r",
          "path": "last.md"
        }
      ]
    }
  },
  "view": {},
  "alpha": {
    "b": 1,
    "a": 240.0
  },
  "zeta": [
    1,
    2.0
  ]
})");
  EXPECT_EQ(load(), state);
}

TEST_F(UiStateTest, PruneDropsUnknownThreadsAndMissingFiles) {
  const fs::path root = m_home / "root";
  fs::create_directories(root / "folder");
  std::ofstream(root / "kept.md") << "x";
  // The link itself exists but its target does not, so a check that does not follow links would
  // wrongly keep it.
  fs::create_symlink(root / "gone", root / "broken");
  const fs::path absolute = m_home / "abs.md";
  std::ofstream(absolute) << "x";

  UiState state;
  state.active_thread = "old";
  // Its file exists, so this entry can only be dropped because its thread is unknown.
  state.tabs["old"] = ThreadTabs{{{root, "kept.md"}}, std::nullopt};
  state.tabs["t"] = ThreadTabs{{{root, "kept.md"},
                                {root, "folder"},
                                {root, "broken"},
                                {root, "deleted.md"},
                                {"/elsewhere", absolute}},
                               "tab-that-went"};
  state.run_roots["old"]["build"] = "/r";
  const UiState pruned = prune(state, {"t"});
  EXPECT_FALSE(pruned.active_thread);
  ASSERT_EQ(pruned.tabs.size(), 1u);
  // Only entries leading to an existing file stay, in their old order; the folder goes too. The
  // absolute path survives under an unrelated root, just as joining paths with operator/ lets an
  // absolute right side win.
  EXPECT_EQ(pruned.tabs.at("t").files,
            (std::vector<OpenFile>{{root, "kept.md"}, {"/elsewhere", absolute}}));
  // The active tab is kept even though it matches none of the remaining files.
  EXPECT_EQ(pruned.tabs.at("t").active, "tab-that-went");
  // Run roots are not pruned, not even those of the dropped thread "old".
  EXPECT_EQ(pruned.run_roots, state.run_roots);
  // An empty thread list means no thread is known, not that filtering is off.
  EXPECT_TRUE(prune(state, {}).tabs.empty());
}

TEST(UiStateRecord, EveryKnownKeyIsWrittenInItsOrder) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view written;
  };
  // Keys are reversed at the nested levels too, so the written order cannot come from the input.
  const Case cases[] = {
      {"nothing", "{}", R"({"panelSizes":{},"tabs":{}})"},
      {"every key, given in reverse",
       R"({"runRoots":{"t":{"run":"/r"}},"view":{"theme":"dark","tasks":{"size":12},"terminal":{"family":"M"},)"
       R"("app":{"size":14.5,"family":"A"}},"tabs":{"t":{"active":"a.md","files":[{"path":"a.md","root":"/r"}]}},)"
       R"("panelSizes":{"outputCollapsed":true,"output":90,"stageCollapsed":false,"treeCollapsed":true,)"
       R"("railCollapsed":false,"tree":180,"rail":240},"collapsedNodes":["n"],"activeProject":"p","activeThread":"t"})",
       R"({"activeThread":"t","activeProject":"p","collapsedNodes":["n"],"panelSizes":{"rail":240.0,"tree":180.0,)"
       R"("railCollapsed":false,"treeCollapsed":true,"stageCollapsed":false,"output":90.0,"outputCollapsed":true},)"
       R"("tabs":{"t":{"files":[{"root":"/r","path":"a.md"}],"active":"a.md"}},"view":{"app":{"family":"A","size":14.5},)"
       R"("terminal":{"family":"M"},"tasks":{"size":12.0},"theme":"dark"},"runRoots":{"t":{"run":"/r"}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = util::json::read_text<UiState>(c.text);
    // Must stop the test here, since dereferencing a failed result below would be undefined.
    ASSERT_TRUE(state) << state.error().text();
    EXPECT_EQ(util::json::write(to_json(*state)), c.written);
  }
}

TEST(UiStateRecord, RefusesWithTheReadersMessage) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view message;
  };
  // Columns count from 1 and mark where the reader noticed the fault: column 36 is the brace
  // closing the object that lacks path, column 30 the closing quote of the second "rail", column
  // 44 the eighth element, 9, after the seven panel fields.
  const Case cases[] = {
      {"open file without path", R"({"tabs":{"t":{"files":[{"root":"/r"}]}}})",
       "missing field `path` at line 1 column 36"},
      {"open file as a short array", R"({"tabs":{"t":{"files":[["/r"]]}}})",
       "invalid length 1, expected struct OpenFile with 2 elements at line 1 column 29"},
      {"rail twice", R"({"panelSizes":{"rail":1,"rail":2}})", "duplicate field `rail` at line 1 column 30"},
      {"size as text", R"({"view":{"app":{"size":"12"}}})",
       "invalid type: string \"12\", expected f64 at line 1 column 27"},
      {"active as a number", R"({"tabs":{"t":{"active":1}}})", "invalid type: integer `1`, expected a string at line 1 column 24"},
      {"panel sizes as a long array", R"({"panelSizes":[1,2,true,false,true,3,false,9]})",
       "trailing characters at line 1 column 44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = util::json::read_text<UiState>(c.text);
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().text(), c.message);
  }
}

TEST_F(UiStateTest, AFolderInPlaceOfTheFileFailsTheSaveAndLeavesNoTemporary) {
  // The entry inside keeps the folder from being replaced as an empty one could be.
  fs::create_directories(file() / "inside");
  const auto saved = save(UiState{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), "ioError");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) names.push_back(entry.path().filename());
  // A temporary left beside the target would appear as a second name.
  EXPECT_EQ(names, std::vector<std::string>{"state.json"});
}

}  // namespace
}  // namespace mq::uistate
