// Orphan worktrees below the commands: the shape of a slot path, containment, holder order, the
// scan, the registers, the verdict of every class against real git, and the size walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "git/test_repo.h"
#include "worktrees/classify.h"
#include "worktrees/holder.h"
#include "worktrees/registers.h"
#include "worktrees/report.h"
#include "worktrees/scan.h"
#include "worktrees/subject.h"

namespace mq::worktrees::orphans {
namespace {

namespace fs = std::filesystem;
using commands::RunKind;
using git::testing::git_ok;
using git::testing::write_file;

// Checks which repositories become offered and which texts then count as a slot,
// `<base>/.worktrees/<repository>/<name>`. The paths are plain text here; none of them is created
// on disk.
TEST(OfferedShape, OnlySlotsOfOfferedRepositories) {
  Subject subject{.project_id = "p", .base = "/p", .repositories = {}};
  offer(subject.repositories, "/p");
  offer(subject.repositories, "/else/app");
  offer(subject.repositories, "/p/app");  // the name is taken: not offered again
  // The root has no last component that could name a folder under `.worktrees`, so the count stays
  // at two.
  offer(subject.repositories, "/");
  ASSERT_EQ(subject.repositories.size(), 2u);
  EXPECT_EQ(subject.repositories[1].path, "/else/app");

  struct Case {
    std::string_view path;
    std::optional<std::string> repo_dir;
  };
  // One trailing slash is accepted, but dots, doubled slashes and detours through `..` are refused
  // even where they would lead to a real slot. Names are case-sensitive, and the depth must be
  // exact: the repository folder itself and anything deeper than a slot are both refused.
  const Case cases[] = {
      {"/p/.worktrees/app/feat", "app"},
      {"/p/.worktrees/p/feat", "p"},
      {"/p/.worktrees/app/feat/", "app"},
      {"/p/.worktrees/app/..", std::nullopt},
      {"/p/.worktrees/app/.", std::nullopt},
      {"/p/.worktrees/app//feat", std::nullopt},
      {"/p/.worktrees/./app/feat", std::nullopt},
      {"/p/x/../.worktrees/app/feat", std::nullopt},
      {"/p/.worktrees/App/feat", std::nullopt},
      {"/p/.worktrees/other/feat", std::nullopt},
      {"/q/.worktrees/app/feat", std::nullopt},
      {"/p/.worktrees/app", std::nullopt},
      {"/p/.worktrees/app/feat/deeper", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(subject.offered_shape(std::string(c.path)), c.repo_dir);
  }
}

TEST(IsWithin, WholeComponentsOfTheText) {
  struct Case {
    std::string_view path;
    std::string_view base;
    bool within;
  };
  // /a/bc shares the letters of /a/b but not the component, so it is outside. /a/b/../x counts as
  // inside because the text is compared and `..` is not resolved.
  const Case cases[] = {
      {"/a/b", "/a/b", true},   {"/a/b/", "/a/b", true},   {"/a/b/c", "/a/b", true},
      {"/a/bc", "/a/b", false}, {"/a/B", "/a/b", false},   {"/a", "/a/b", false},
      {"/a/b", "/", true},      {"/a/b/../x", "/a/b", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + std::string(c.base));
    EXPECT_EQ(is_within(std::string(c.path), std::string(c.base)), c.within);
  }
}

TEST(Holders, KindsThenEachListsOrder) {
  LiveProcesses live;
  // /s/xy only shares a prefix with /s/x, so t3 must not appear among the holders.
  live.sessions = {{"t2", "/s/x/sub"}, {"t1", "/s/x"}, {"t3", "/s/xy"}};
  live.terminals = {{"t1", "/s/x"}};
  // Four entries with one exact repeat that is already adjacent here; t0 has to move ahead of t1.
  live.consoles = {{"t1", "/s/x/b"}, {"t1", "/s/x"}, {"t1", "/s/x"}, {"t0", "/s/x"}};
  // Covers both sort keys of runs: t0 goes before t1, then build before test. The run in
  // /elsewhere survives the sort but is filtered out by folder.
  live.runs = {{"t1", RunKind::test, "/s/x"}, {"t0", RunKind::vzk, "/s/x"}, {"t1", RunKind::build, "/s/x/r"},
               {"t1", RunKind::build, "/elsewhere"}};
  put_in_order(live);
  // Nine holders: two sessions, one terminal, three consoles and three runs. The two equal console
  // lines of t1 come from /s/x and /s/x/b, which differ only in the folder, and a holder does not
  // carry that.
  const std::vector<OrphanHolder> expected = {
      {"t1", HolderKind::session, std::nullopt},  {"t2", HolderKind::session, std::nullopt},
      {"t1", HolderKind::terminal, std::nullopt}, {"t0", HolderKind::console, std::nullopt},
      {"t1", HolderKind::console, std::nullopt},  {"t1", HolderKind::console, std::nullopt},
      {"t0", HolderKind::run, RunKind::vzk},      {"t1", HolderKind::run, RunKind::build},
      {"t1", HolderKind::run, RunKind::test},
  };
  EXPECT_EQ(holders_within(live, "/s/x"), expected);
  EXPECT_EQ(live.consoles.size(), 3u) << "two consoles of one thread in one folder count once";
}

TEST(Measure, LinksAreCountedNotFollowed) {
  git::testing::TempDir dir;
  write_file(dir.path() / "slot" / "a.txt", "12345");
  write_file(dir.path() / "slot" / "sub" / "deeper" / "b.txt", "123");
  fs::create_directories(dir.path() / "slot" / "sub" / "empty");
  write_file(dir.path() / "outside" / "big.txt", std::string(1000, 'x'));
  // The target holds 1000 bytes, so a walk that followed the link would show it in the sums below.
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "slot" / "link");
  const auto size = measure(dir.path() / "slot");
  // The three are a.txt, b.txt and the link itself; the directories, among them the empty one, do
  // not count. The bytes are 5 + 3, so the link adds none.
  EXPECT_EQ(size.files, 3u);
  EXPECT_EQ(size.bytes, 8u);
  EXPECT_FALSE(size.incomplete);
  // A folder that is not there is reported through the flag, not as an error.
  EXPECT_TRUE(measure(dir.path() / "missing").incomplete);
}

TEST(Scan, SlotsAndWhyTheRestIsNot) {
  git::testing::TempDir dir;
  Subject subject{.project_id = "p", .base = dir.path(), .repositories = {}};
  offer(subject.repositories, dir.path() / "app");
  // Without a `.worktrees` folder the scan gives two empty lists and does not fail.
  EXPECT_TRUE(scan(subject).candidates.empty());
  EXPECT_TRUE(scan(subject).ignored.empty());

  const fs::path slots = dir.path() / ".worktrees";
  fs::create_directories(slots / "app" / "b");
  // Differs from the folder above only in case, so the test needs a file system that tells the two
  // apart.
  fs::create_directories(slots / "app" / "B");
  fs::create_directories(slots / "app" / ".hidden");
  // `web` was not offered, so the folder itself is reported once and its child x gets no line of
  // its own.
  fs::create_directories(slots / "web" / "x");
  write_file(slots / "app" / "file", "");
  write_file(slots / "loose", "");
  // Links are placed at both levels, since a link in place of a slot and a link in place of a
  // repository folder are given different reasons.
  fs::create_directory_symlink(dir.path(), slots / "app" / "link");
  fs::create_directory_symlink(dir.path(), slots / "linked");
  const auto scanned = scan(subject);
  std::vector<std::string> candidates;
  for (const auto& candidate : scanned.candidates) candidates.push_back(candidate.repo_dir + " " + candidate.path.string());
  const std::string app = (slots / "app").string();
  // Byte order: the dot sorts before 'B', and 'B' before 'b'. A hidden directory is a slot like
  // the others.
  EXPECT_EQ(candidates, (std::vector<std::string>{"app " + app + "/.hidden", "app " + app + "/B", "app " + app + "/b"}));
  // Sorted by path across both levels, so the entries inside `app` come before `linked`, `loose`
  // and `web`.
  const std::vector<Ignored> ignored = {
      {app + "/file", "not a directory"},
      {app + "/link", "a link in the place of a slot: not entered (D-3)"},
      {(slots / "linked").string(), "a link, not a directory"},
      {(slots / "loose").string(), "not a directory"},
      {(slots / "web").string(), "'web' is not a repository of this project"},
  };
  EXPECT_EQ(scanned.ignored, ignored);
}

TEST(Registers, UnreadableFilesAreLinesAndStemsStayKnown) {
  git::testing::TempDir dir;
  const fs::path developments = dir.path() / "developments";
  const fs::path threads = dir.path() / "threads";
  const fs::path projects = dir.path() / "projects";
  write_file(developments / "d1.json", R"({"id":"d1","name":"D"})");
  write_file(developments / "bad.json", "{");
  // Valid JSON, but an array and not a record, so it is unreadable in another way than the cut-off
  // bad.json.
  write_file(threads / "t9.json", "[]");
  write_file(projects / "z.json", R"({"id":"z","root":"/z","open":true,"developmentIds":["d1"]})");
  // Leaves out `open`; the record is still read and the project counts as closed.
  write_file(projects / "a.json", R"({"id":"a","root":"/a","developmentIds":["d1"]})");
  write_file(projects / "broken.json", "nope");
  // Its last extension is .tmp, so it is skipped. If it were read, there would be a fourth
  // unreadable line.
  write_file(projects / ".z.json.1.2.tmp", "nope");
  const auto registers = read_registers_in(developments, threads, projects);
  ASSERT_TRUE(registers) << registers.error().to_string();
  ASSERT_EQ(registers->states.size(), 2u);
  // z.json was written first, yet a comes first because the states are sorted by id.
  EXPECT_EQ(registers->states[0].id, "a");
  ASSERT_EQ(registers->unreadable.size(), 3u);
  EXPECT_TRUE(registers->unreadable[0].starts_with((developments / "bad.json").string() + ": could not be read ("));
  EXPECT_TRUE(registers->unreadable[1].starts_with((threads / "t9.json").string() + ": could not be read ("));
  EXPECT_TRUE(registers->unreadable[2].starts_with((projects / "broken.json").string() + ": could not be read ("));
  // The record could not be read, but its file exists, so the id t9 must still be known.
  EXPECT_TRUE(registers->known_thread_ids.contains("t9"));

  std::vector<std::string> lines;
  const auto listing = projects_listing(*registers, lines, RecordKind::development, "d1");
  EXPECT_EQ(listing.project_ids, (std::vector<std::string>{"a", "z"}));
  // One open project among those listing the record is enough: a is closed and z is open.
  EXPECT_TRUE(listing.project_open);
  EXPECT_EQ(lines, (std::vector<std::string>{(projects / "a.json").string() + ": lists it (closed)",
                                             (projects / "z.json").string() + ": lists it (open)"}));
  lines.clear();
  // The same id asked for as a thread is looked up in the thread lists, where it does not occur.
  // The count of two leaves out broken.json.
  EXPECT_FALSE(projects_listing(*registers, lines, RecordKind::thread, "d1").project_open);
  EXPECT_EQ(lines, (std::vector<std::string>{"no record in " + projects.string() + " lists it (2 read)"}));

  // A file given as the projects folder exists but cannot be listed, which fails the whole read,
  // unlike a single broken record.
  const auto refused = read_registers_in(developments, threads, projects / "a.json");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "catalogUnreadable");
  EXPECT_EQ(*refused.error().text("path"), (projects / "a.json").string());
}

}  // namespace
}  // namespace mq::worktrees::orphans
