// The per-machine state: its file form, the loaders, the selections and the safe save.
#include "projects/machine.h"

#include <gtest/gtest.h>

#include "developments/catalog.h"
#include "git/test_home.h"
#include "git/test_repo.h"

namespace mq::projects::machine {
namespace {

using git::testing::read_file;
using git::testing::write_file;
using git::testing::TempHome;

// Checks the state in memory as JSON text, on disk through the loaders and the save in a temporary
// home, and in the selections made from loaded states. The file tests put raw text or saved states
// in place, call the public functions, then look at the results and at the files left behind. load
// and project_of return an optional inside an expected, so the tests check failure and absence
// separately.
TEST(MachineStateTest, RoundTrips) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string written;
  };
  // The written text is compared whole, so key order counts: known keys come in a fixed order,
  // then the unknown ones sorted by name, here a before z although the input has z first. Keys
  // inside an unknown object are sorted too, which puts c before d.
  const Case cases[] = {
      {"only id and root", R"({"id": "p", "root": "/x"})",
       "{\n  \"id\": \"p\",\n  \"root\": \"/x\",\n  \"threadIds\": [],\n  \"folders\": [],\n"
       "  \"developmentIds\": [],\n  \"order\": [],\n  \"open\": false\n}"},
      {"an empty developments list is not written", R"({"id":"p","root":"/x","developments":[]})",
       "{\n  \"id\": \"p\",\n  \"root\": \"/x\",\n  \"threadIds\": [],\n  \"folders\": [],\n"
       "  \"developmentIds\": [],\n  \"order\": [],\n  \"open\": false\n}"},
      {"unknown keys kept at the top, dropped in folders; the array form of a folder",
       R"({"z":1,"id":"p","root":"/x","folders":[{"id":"f","name":"F","colour":"red"},["g","G"]],"view":"folders","open":true,"activeThread":"t","lastOpenedAt":"2026-01-02T00:00:00Z","order":["t"],"a":{"d":1,"c":2}})",
       "{\n  \"id\": \"p\",\n  \"root\": \"/x\",\n  \"threadIds\": [],\n  \"folders\": [\n    {\n"
       "      \"id\": \"f\",\n      \"name\": \"F\",\n      \"threadIds\": []\n    },\n    {\n"
       "      \"id\": \"g\",\n      \"name\": \"G\",\n      \"threadIds\": []\n    }\n  ],\n"
       "  \"developmentIds\": [],\n  \"order\": [\n    \"t\"\n  ],\n  \"view\": \"folders\",\n"
       "  \"activeThread\": \"t\",\n  \"open\": true,\n  \"lastOpenedAt\": \"2026-01-02T00:00:00Z\",\n"
       "  \"a\": {\n    \"c\": 2,\n    \"d\": 1\n  },\n  \"z\": 1\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = util::json::read_text<MachineState>(c.text);
    ASSERT_TRUE(state) << state.error().text();
    EXPECT_EQ(util::json::write(to_json(*state), util::json::Layout::pretty), c.written);
  }
}

TEST(MachineStateTest, RefusesWhatIsNotAState) {
  struct Case {
    std::string_view text;
    std::string message;
  };
  // The column is where the reader stopped. Character 35 of the first text is the closing quote of
  // the value tree, character 40 of the second closes the repeated key, and character 10 of the
  // third is the final brace, because a missing key shows only at the end.
  const Case cases[] = {
      {R"({"id":"p","root":"/x","view":"tree"})",
       "unknown variant `tree`, expected `flat` or `folders` at line 1 column 35"},
      {R"({"id":"p","root":"/x","open":true,"open":false})", "duplicate field `open` at line 1 column 40"},
      {R"({"id":"p"})", "missing field `root` at line 1 column 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto state = util::json::read_text<MachineState>(c.text);
    ASSERT_FALSE(state);
    EXPECT_EQ(state.error().text(), c.message);
  }
}

TEST(MachineStateTest, LoadersSkipWhatTheyCannotRead) {
  TempHome home;
  const auto dir = home.projects_dir();
  write_file(dir / "a.json", R"({"id":"a","root":"/a"})");
  // The content here and in the temporary file below is a valid state, so only the names can keep
  // them out of the listing.
  write_file(dir / "b.JSON", R"({"id":"b","root":"/b"})");
  write_file(dir / ".project-a.1.0.tmp", R"({"id":"t","root":"/t"})");
  std::filesystem::create_directories(dir / "c.json");
  write_file(dir / "d.json", R"({"id":"d","root":"/d","view":"tree"})");
  auto all = load_all();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().id, "a");

  // d.json exists but its view is unknown. load then succeeds without a state, the same answer as
  // for a file that is not there.
  auto unreadable = load("d");
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(*unreadable);
  auto missing = load("none");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  EXPECT_TRUE(forget("none"));
}

TEST(MachineStateTest, IdsThatLeaveTheFolderAreRefused) {
  TempHome home;
  for (std::string_view id : {"../x", "/tmp/x", "", ".", "..", "a\\b"}) {
    SCOPED_TRACE(id);
    auto path = path_for(id);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().kind(), "projectMissing");
    EXPECT_FALSE(load(id));
    EXPECT_FALSE(forget(id));
    EXPECT_FALSE(save(fresh(std::string(id), "/x")));
  }
  // A refused save must also leave nothing outside the folder, which the returned error alone
  // would not show.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "ui-state" / "x.json"));
}

// Text that is not UTF-8 was written over without a copy.
TEST(MachineStateTest, SavingOverAnUnreadableStateKeepsItAside) {
  // The first text is good JSON with an unknown view; the second holds the byte 0xff, which never
  // occurs in UTF-8. Both must be kept aside.
  for (const std::string before : {R"({"id":"p","root":"/x","view":"tree"})", "{\"id\":\"p\",\"root\":\"/x\xff\"}"}) {
    SCOPED_TRACE(before);
    TempHome home;
    const auto dir = home.projects_dir();
    write_file(dir / "p.json", before);
    ASSERT_TRUE(save(fresh("p", "/y")));
    auto loaded = load("p");
    ASSERT_TRUE(loaded && *loaded);
    EXPECT_EQ((*loaded)->root, "/y");
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const auto name = entry.path().filename().string();
      if (!name.starts_with("p.json.unreadable-")) continue;
      ++kept;
      EXPECT_EQ(read_file(entry.path()), before);
    }
    EXPECT_EQ(kept, 1);
    ASSERT_TRUE(load_all());
    // The name of the copy set aside does not end in .json, so only the new p.json is listed.
    EXPECT_EQ(load_all()->size(), 1u);
  }
}

TEST(MachineStateTest, ProjectOfAndRecency) {
  TempHome home;
  auto a = fresh("a", "/a");
  a.thread_ids = {"t1"};
  a.last_opened_at = "2026-01-02T00:00:00Z";
  auto b = fresh("b", "/b");
  b.thread_ids = {"t1", "t2"};
  auto c = fresh("c", "/c");
  c.last_opened_at = "2026-03-01T00:00:00Z";
  for (const auto& state : {a, b, c}) ASSERT_TRUE(save(state));
  // Both a and b list t1; a.json comes first in file-name order, so a is the answer.
  EXPECT_EQ(project_of("t1").value(), std::optional<std::string>("a"));
  EXPECT_EQ(project_of("t2").value(), std::optional<std::string>("b"));
  EXPECT_EQ(project_of("t3").value(), std::optional<std::string>());

  auto states = *load_all();
  // The states arrive as a, b, c. March goes before January, and b, never opened, goes last.
  sort_by_recency(states);
  std::vector<std::string> order;
  for (const auto& state : states) order.push_back(state.id);
  EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(b.live_thread_ids({"t2", "t9"}), std::vector<std::string>{"t2"});
}

TEST(MachineStateTest, LoadMovesEmbeddedDevelopmentsAndSaves) {
  TempHome home;
  write_file(home.projects_dir() / "p.json",
             R"({"id":"p","root":"/x","developmentIds":["d0"],"developments":[{"id":"d1","name":"One"}]})");
  auto loaded = load("p");
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_TRUE((*loaded)->developments.empty());
  EXPECT_EQ((*loaded)->development_ids, (std::vector<std::string>{"d0", "d1"}));
  auto moved = developments::catalog::read(home.path() / "developments", "d1");
  ASSERT_TRUE(moved);
  EXPECT_FALSE(moved->created_at.empty());
  // load only warns when its save fails, so the file itself is read to prove the save. The search
  // text does not match developmentIds, which stays in the file.
  EXPECT_EQ(read_file(home.projects_dir() / "p.json").find("\"developments\""), std::string::npos);
}

}  // namespace
}  // namespace mq::projects::machine
