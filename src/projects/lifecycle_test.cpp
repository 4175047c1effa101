// Opening, creating, updating, deleting projects and the threads they list, in temporary homes.
#include "projects/lifecycle.h"

#include <gtest/gtest.h>

#include "git/test_home.h"
#include "git/test_repo.h"

namespace mq::projects {
namespace {

using git::testing::git_ok;
using git::testing::read_file;
using git::testing::write_file;
using git::testing::TempHome;

// Runs the lifecycle calls against real files: a test writes declarations or states into a
// temporary home, calls the operation, then compares what it returns with what was saved and with
// the registry's open list. GoogleTest builds the fixture anew for each test, so a project opened
// in one is not open in the next. State is read back through `machine::load` and not from the
// registry, which makes a step that changed only memory fail. The compose test at the end needs no
// registry and passes its inputs directly.
class LifecycleTest : public ::testing::Test {
 protected:
  // A folder holding a declaration of `id`.
  Path project_folder(const std::string& folder, const std::string& id) {
    // The folder name doubles as the project name, and both strings go into the JSON unescaped, so
    // pass only characters that need no escaping. Calling it again for the same folder replaces
    // the declaration, which is how a folder changes its id in the displacement test.
    const Path root = m_home.path() / folder;
    write_file(store::declaration_path(root), R"({"id":")" + id + R"(","name":")" + folder + R"("})");
    return root;
  }
  // The two checks are separate: the load may fail, or succeed and find no state. Either one fails
  // the test without stopping it, and the default state returned then lets the caller's later
  // checks run without dereferencing nothing.
  machine::MachineState state_of(const std::string& id) {
    auto state = machine::load(id);
    EXPECT_TRUE(state && *state) << id;
    return state && *state ? **state : machine::MachineState{};
  }
  std::vector<std::string> open_ids() { return m_registry.open_ids().value(); }

  // Declared before the registry and therefore destroyed after it, so the home outlives the
  // registry that works in it.
  TempHome m_home;
  ProjectRegistry m_registry;
};

TEST_F(LifecycleTest, OpenSavesTheStateAndListsTheProjectOnce) {
  const Path root = project_folder("a", "pa");
  auto opened = open(m_registry, root, {});
  ASSERT_TRUE(opened) << opened.error().to_string();
  EXPECT_TRUE(opened->open);
  EXPECT_EQ(opened->root, root.string());
  const auto state = state_of("pa");
  EXPECT_TRUE(state.open);
  EXPECT_EQ(state.root, root.string());
  ASSERT_TRUE(state.last_opened_at);

  ASSERT_TRUE(open(m_registry, project_folder("b", "pb"), {}));
  // The same folder spelled `a/.` is the same project, not a copy: `pa` keeps its first place and
  // is not listed again, but the registry now holds the new spelling as its root.
  ASSERT_TRUE(open(m_registry, root / "." , {}));
  EXPECT_EQ(open_ids(), (std::vector<std::string>{"pa", "pb"}));
  EXPECT_EQ(m_registry.root_of("pa").value(), std::optional<Path>(root / "."));
}

TEST_F(LifecycleTest, ACopyOfAnOpenProjectOpensNothing) {
  const Path original = project_folder("a", "p");
  ASSERT_TRUE(open(m_registry, original, {}));
  // The raw bytes are compared later, so even a renewed `lastOpenedAt` in the original's state
  // would show up as a write.
  const auto before = read_file(m_home.projects_dir() / "p.json");
  auto copy = open(m_registry, project_folder("copy", "p"), {"t1"});
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->duplicate_of, std::optional<std::string>(original.string()));
  EXPECT_FALSE(copy->open);
  EXPECT_TRUE(copy->thread_ids.empty());
  EXPECT_EQ(read_file(m_home.projects_dir() / "p.json"), before);
  EXPECT_EQ(open_ids(), std::vector<std::string>{"p"});
}

TEST_F(LifecycleTest, AFolderThatNowDeclaresAnotherIdDisplacesTheOldProject) {
  const Path shared = project_folder("shared", "old");
  ASSERT_TRUE(open(m_registry, project_folder("first", "first"), {}));
  ASSERT_TRUE(open(m_registry, shared, {}));
  ASSERT_TRUE(open(m_registry, project_folder("last", "last"), {}));
  // The folder now declares `new` while the registry still has `old` open at that same root, so
  // opening it has to close one project and open the other.
  project_folder("shared", "new");
  ASSERT_TRUE(open(m_registry, shared, {}));
  // `first` and `last` are there to fix the position: the new id takes the middle place the old
  // one had, where an append would give first, last, new.
  EXPECT_EQ(open_ids(), (std::vector<std::string>{"first", "new", "last"}));
  EXPECT_FALSE(state_of("old").open);
  EXPECT_TRUE(state_of("new").open);
}

TEST_F(LifecycleTest, AnUnreadableStateIsReplacedByAFreshOneAndKept) {
  const Path root = project_folder("a", "p");
  // The object is cut off after a comma, so it does not parse and the open starts from a fresh
  // state. Thread `t` is passed as known, which means the empty thread list below comes from the
  // fresh state and not from filtering.
  write_file(m_home.projects_dir() / "p.json", R"({"id":"p","root":"/elsewhere","threadIds":["t"],)");
  auto opened = open(m_registry, root, {"t"});
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->thread_ids.empty());
  EXPECT_EQ(state_of("p").root, root.string());
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_home.projects_dir())) {
    // The comparison adds 1 for a match and 0 otherwise. One kept file is expected, since the save
    // moves the broken one aside and any later save finds a state that parses.
    kept += entry.path().filename().string().starts_with("p.json.unreadable-");
  }
  EXPECT_EQ(kept, 1);
}

TEST_F(LifecycleTest, CreateRefusesWhatIsNoFolderOrAlreadyAProject) {
  write_file(m_home.path() / "file", "x");
  const Path existing = project_folder("existing", "p");
  const auto declaration = read_file(store::declaration_path(existing));
  auto in_file = create(m_registry, m_home.path() / "file", "N", "", {});
  ASSERT_FALSE(in_file);
  EXPECT_EQ(in_file.error().kind(), "rootMissing");
  auto again = create(m_registry, existing, "N", "", {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), "projectExists");
  EXPECT_EQ(read_file(store::declaration_path(existing)), declaration);
  // Saving a state is what creates this folder, so its absence shows that neither refusal got that
  // far.
  EXPECT_FALSE(std::filesystem::exists(m_home.projects_dir()));

  std::filesystem::create_directories(m_home.path() / "fresh");
  auto created = create_from_repository(m_registry, m_home.path() / "fresh", " Name ", {}, "https://h/r.git");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->name, " Name ");
  EXPECT_EQ(created->source_repository, std::optional<std::string>("https://h/r.git"));
  EXPECT_TRUE(state_of(created->id).open);
  EXPECT_EQ(open_ids(), std::vector<std::string>{created->id});
}

TEST_F(LifecycleTest, UpdateWritesTheDeclarationAndTheViewAlone) {
  const Path root = project_folder("a", "p");
  // Holds keys the application does not model, `note` and `zz`, to show what an update preserves.
  // The keys inside `zz` are out of order on purpose: they come back sorted, a before b.
  write_file(store::declaration_path(root), R"({"id":"p","name":"A","trunk":"main","autoPropose":true,)"
                                           R"("externals":[{"path":"docs","note":1}],"zz":{"b":1,"a":2}})");
  ASSERT_TRUE(open(m_registry, root, {}));
  struct Case {
    std::string_view name;
    ProjectUpdate changes;
    std::string declaration;
  };
  // The cases build on each other, since all of them update the same project: the second starts
  // from the first's result and the third from the second's. Reordering them changes the expected
  // texts.
  const Case cases[] = {
      {"the view alone still rewrites the declaration", {.view = machine::ProjectView::folders},
       R"({"id":"p","name":"A","description":"","externals":[{"path":"docs","note":1}],"trunk":"main","autoPropose":true,"zz":{"a":2,"b":1}})"},
      {"a trunk trimmed, proposals off, outside folders replaced",
       {.externals = std::vector<std::string>{(root / "src").string(), "/elsewhere/../x"},
        .trunk = " dev/one ",
        .auto_propose = false},
       R"({"id":"p","name":"A","description":"","externals":[{"path":"src"},{"path":"/x"}],"trunk":"dev/one","zz":{"a":2,"b":1}})"},
      {"a blank trunk removed, no outside folders",
       {.name = " B ", .agent_profile_id = "claude", .externals = std::vector<std::string>{}, .trunk = "  "},
       R"({"id":"p","name":" B ","description":"","externals":[],"agentProfileId":"claude","zz":{"a":2,"b":1}})"},
  };
  // In the second case `/elsewhere/../x` is normalised to `/x`, the folder under the root becomes
  // the relative `src`, and `note` goes because the whole list is replaced. Proposals switched off
  // drop the `autoPropose` key instead of writing false. In the third, the name keeps its spaces
  // while the blank trunk disappears.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto updated = update(m_registry, "p", c.changes, {});
    ASSERT_TRUE(updated) << updated.error().to_string();
    // Reads the file back and serialises it again, so the comparison covers the content and not
    // the layout of the file on disk.
    EXPECT_EQ(util::json::write(to_json(*store::read(root))), c.declaration);
  }
  // Only the first case gave a view; the two updates without one left it as it was.
  EXPECT_EQ(state_of("p").view, std::optional(machine::ProjectView::folders));

  const auto declaration = read_file(store::declaration_path(root));
  // The name and the view are acceptable here, so finding both unchanged afterwards proves the bad
  // trunk rejects the whole update. Git forbids two dots in a row in a branch name, and the
  // message quotes the name already trimmed.
  auto invalid = update(m_registry, "p", {.name = "C", .view = machine::ProjectView::flat, .trunk = " a..b "}, {});
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().to_string(), "'a..b' is not a valid branch name, so it was not saved.");
  EXPECT_EQ(read_file(store::declaration_path(root)), declaration);
  EXPECT_EQ(state_of("p").view, std::optional(machine::ProjectView::folders));

  auto missing = update(m_registry, "nobody", {}, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), "projectMissing");
}

TEST_F(LifecycleTest, DeleteForgetsTheStateAndRemovesOnlyTheDeclarationFolder) {
  const Path root = project_folder("a", "p");
  write_file(root / "keep.txt", "x");
  ASSERT_TRUE(open(m_registry, root, {}));
  ASSERT_TRUE(delete_project(m_registry, "p", DeleteFiles::remove));
  EXPECT_FALSE(std::filesystem::exists(root / ".morvaquentis"));
  EXPECT_TRUE(std::filesystem::exists(root / "keep.txt"));
  EXPECT_FALSE(std::filesystem::exists(m_home.projects_dir() / "p.json"));
  EXPECT_TRUE(open_ids().empty());

  // Saved directly and never opened, with a root whose `.morvaquentis` was removed above: deletion
  // needs neither an open project nor files left to remove. The second call then fails because the
  // first took the state away.
  ASSERT_TRUE(machine::save(machine::fresh("q", root.string())));
  EXPECT_TRUE(delete_project(m_registry, "q", DeleteFiles::remove));
  EXPECT_EQ(delete_project(m_registry, "q", DeleteFiles::keep).error().kind(), "projectMissing");
}

TEST_F(LifecycleTest, MovingAndAdoptingThreads) {
  // Thread `t` sits in two projects and in a folder of one, `u` in one project and in a folder of
  // another; `gone` and `dangling` stand for threads that no longer exist.
  auto one = machine::fresh("one", "/one");
  one.thread_ids = {"t", "u"};
  one.folders = {{.id = "f", .name = "F", .thread_ids = {"t", "gone"}}};
  auto two = machine::fresh("two", "/two");
  two.thread_ids = {"t"};
  auto three = machine::fresh("three", "/three");
  three.thread_ids = {"dangling"};
  three.folders = {{.id = "g", .name = "G", .thread_ids = {"dangling", "u"}}};
  for (const auto& state : {one, two, three}) ASSERT_TRUE(machine::save(state));

  // Only `t` moves. The stale ids stay where they are, `gone` in the folder of `one` and
  // `dangling` in `three`, so a move does not prune.
  ASSERT_TRUE(move_thread(m_registry, "t", "three"));
  EXPECT_EQ(state_of("one").thread_ids, std::vector<std::string>{"u"});
  EXPECT_EQ(state_of("one").folders[0].thread_ids, std::vector<std::string>{"gone"});
  EXPECT_TRUE(state_of("two").thread_ids.empty());
  EXPECT_EQ(state_of("three").thread_ids, (std::vector<std::string>{"dangling", "t"}));
  EXPECT_EQ(state_of("three").folders[0].thread_ids, (std::vector<std::string>{"dangling", "u"}));

  auto missing = move_thread(m_registry, "u", "nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), "projectMissing");
  EXPECT_TRUE(state_of("one").thread_ids.empty());

  ASSERT_TRUE(adopt_thread(m_registry, "three", "new", {}));
  EXPECT_EQ(state_of("three").thread_ids, (std::vector<std::string>{"dangling", "t", "new"}));
  // With `u` as the only known id, `dangling` and `new` are dropped from the list. `t` stays
  // although it is not known, because it is the thread being adopted, and it is not added twice.
  // The folder is pruned by the same rule and keeps `u`.
  ASSERT_TRUE(adopt_thread(m_registry, "three", "t", {"u"}));
  EXPECT_EQ(state_of("three").thread_ids, std::vector<std::string>{"t"});
  EXPECT_EQ(state_of("three").folders[0].thread_ids, std::vector<std::string>{"u"});

  // This local copy dates from before the move and still lists `t`, so saving it puts the thread
  // in `two` as well as `three`. That is why `t` is claimed twice below.
  ASSERT_TRUE(machine::save(two));
  EXPECT_EQ(claimed_threads({"t", "x"}).value(), (std::vector<std::string>{"t", "t"}));
  EXPECT_EQ(project_thread_ids("three", {"x"}).value(), std::vector<std::string>{});
  EXPECT_EQ(workspace_for("two").value(), std::optional<Path>("/two"));
  EXPECT_EQ(workspace_for(std::nullopt).value(), std::optional<Path>());
  EXPECT_EQ(workspace_for("nowhere").error().kind(), "projectMissing");
}

TEST_F(LifecycleTest, RestoreReopensOneStatePerFolder) {
  const Path shared = project_folder("shared", "declared");
  const Path broken = m_home.path() / "broken";
  write_file(store::declaration_path(broken), "{");
  auto state = [](std::string id, const Path& root, std::string at) {
    auto s = machine::fresh(std::move(id), root.string());
    s.open = true;
    s.last_opened_at = std::move(at);
    return s;
  };
  // Two folders are contested. `shared` declares `declared`, which wins although `other` was
  // opened later and spells the root differently. The declaration in `broken` cannot be read, so
  // there the most recently opened state wins. `gone` has no folder on disk and is restored all
  // the same.
  for (const auto& s : {state("declared", shared, "2026-01-01T00:00:00Z"),
                        state("other", shared / ".", "2026-02-01T00:00:00Z"),
                        state("older", broken, "2026-01-01T00:00:00Z"),
                        state("newer", broken, "2026-03-01T00:00:00Z"),
                        state("gone", m_home.path() / "gone", "2025-01-01T00:00:00Z")}) {
    ASSERT_TRUE(machine::save(s));
  }
  auto closed = machine::fresh("closed", "/c");
  ASSERT_TRUE(machine::save(closed));
  auto restored = m_registry.restore_open();
  ASSERT_TRUE(restored) << restored.error().to_string();
  // Most recently opened first: March 2026, January 2026, January 2025. The losers are also saved
  // as closed, so the next restore does not meet them again.
  EXPECT_EQ(open_ids(), (std::vector<std::string>{"newer", "declared", "gone"}));
  EXPECT_FALSE(state_of("other").open);
  EXPECT_FALSE(state_of("older").open);
  EXPECT_TRUE(state_of("declared").open);
}

// A checkout that already showed "?? .worktrees/" was put right only when its next slot was added.
// Opening the project hides the slots of a checkout whose top it is, and leaves alone a checkout
// that only contains it further down.
TEST_F(LifecycleTest, OpeningHidesTheSlotsTheProjectsCheckoutShows) {
  struct Case {
    std::string_view name;
    std::string_view project;  // inside the checkout "gov"
    std::string_view slots_line;
    bool hidden;
  };
  const Case cases[] = {
      {"the project is the checkout", "", "?? .worktrees/", true},
      {"the project sits inside the checkout", "inner", "?? inner/.worktrees/", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counter gives each case its own checkout and its own id, `p1` and `p2`. With a shared id
    // the second open would be answered as a copy of the first project, which is still open.
    const Path checkout = m_home.path() / ("gov" + std::to_string(++n));
    std::filesystem::create_directories(checkout);
    git_ok(checkout, {"init", "-q"});
    git_ok(checkout, {"commit", "-q", "--allow-empty", "-m", "start"});
    const Path root = c.project.empty() ? checkout : checkout / std::string(c.project);
    write_file(store::declaration_path(root), R"({"id":"p)" + std::to_string(n) + R"(","name":"gov"})");
    git_ok(checkout, {"add", "--", store::declaration_path(root).string()});
    git_ok(checkout, {"commit", "-q", "-m", "declared"});
    write_file(root / ".worktrees" / "app" / "t1" / "a.txt", "a\n");
    // Confirms that git shows the slots before the open; without this the hidden case could pass
    // for the wrong reason.
    ASSERT_EQ(git_ok(checkout, {"status", "--porcelain"}), std::string(c.slots_line) + "\n");

    ASSERT_TRUE(open(m_registry, root, {}));
    EXPECT_EQ(git_ok(checkout, {"status", "--porcelain"}), c.hidden ? "" : std::string(c.slots_line) + "\n");
  }
}

TEST_F(LifecycleTest, ComposeLeavesOutDevelopmentsItCannotRead) {
  write_file(m_home.path() / "developments" / "d1.json", R"({"id":"d1","name":"One"})");
  auto state = machine::fresh("p", "/p");
  // `gone` has no file in the catalog and is left out without failing the project. Likewise `t1`
  // is missing from the result because only `t2` is passed as known.
  state.development_ids = {"gone", "d1"};
  state.thread_ids = {"t1", "t2"};
  const store::Declared declared{.id = "p", .name = "P", .externals = {{.path = "/nowhere/x"}, {.path = "."}}};
  const auto project = compose("/p", declared, state, {"t2"}, std::nullopt);
  ASSERT_EQ(project.developments.size(), 1u);
  EXPECT_EQ(project.developments[0].id, "d1");
  // `.` resolves to the root itself, so it counts as inside, yet it is missing because `/p` does
  // not exist on disk; `/nowhere/x` is both outside and missing.
  EXPECT_EQ(util::json::write(to_json(project)),
            R"({"id":"p","name":"P","description":"","root":"/p","externals":[{"path":"/nowhere/x","outside":true,"missing":true},)"
            R"({"path":".","outside":false,"missing":true}],"open":false,"threadIds":["t2"],)"
            R"("developments":[{"id":"d1","name":"One","description":"","createdAt":""}]})");
}

}  // namespace
}  // namespace mq::projects
