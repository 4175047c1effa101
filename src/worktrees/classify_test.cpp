// The verdict on a slot against real git: one row per class and rule, the flags that follow from
// it, the evidence of a named slot and of a lane, and the listing's order and progress.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "git/test_repo.h"
#include "worktrees/classify.h"
#include "worktrees/report.h"

namespace mq::worktrees::orphans {
namespace {

namespace fs = std::filesystem;
using git::testing::git_ok;
using git::testing::write_file;

// Builds the slots on disk with real git but keeps the records in memory: `development`,
// `thread_record` and `project` fill `m_registers` and write no file. A test arranges both sides,
// then `classify_slot` passes the registers and live processes to `classify`. Neither is reset
// between calls within a test, so a later call still sees the earlier records.
class Classify : public ::testing::Test {
 protected:
  void SetUp() override {
    // The project folder is a repository of its own, as a project root usually is, so git can be
    // asked about a plain folder below it.
    git_ok(m_dir.path(), {"init", "-q", "-b", "main"});
    // `app` is the repository whose worktrees the tests add. Its first commit gives `main` a tip,
    // which `git worktree add -b` needs to start a branch from.
    m_repo = m_dir.path() / "app";
    fs::create_directories(m_repo);
    git_ok(m_repo, {"init", "-q", "-b", "main"});
    write_file(m_repo / "a.txt", "a");
    git_ok(m_repo, {"add", "-A"});
    git_ok(m_repo, {"commit", "-q", "-m", "first"});
    // These three folders are never created. The paths serve as the prefixes of the evidence
    // lines, such as `<dir>/threads/t1.json: absent`.
    m_registers.developments_dir = m_dir.path() / "developments";
    m_registers.threads_dir = m_dir.path() / "threads";
    m_registers.projects_dir = m_dir.path() / "projects";
  }
  // Builds the path and creates nothing, so a test can also name a slot that does not exist. The
  // `app` part has to match the repository folder that `classify_slot` passes in its candidate.
  fs::path slot(const std::string& name) const { return m_dir.path() / ".worktrees" / "app" / name; }
  // A worktree of the repository on a new branch, optionally one commit ahead of main.
  fs::path worktree(const std::string& name, bool ahead = false) {
    // The branch starts at the tip of `main`, so without `ahead` it has no commit of its own and
    // counts as merged. With `ahead` it holds exactly one commit that `main` lacks.
    git_ok(m_repo, {"worktree", "add", "-q", slot(name).string(), "-b", name});
    if (ahead) {
      write_file(slot(name) / "new.txt", "n");
      git_ok(slot(name), {"add", "-A"});
      git_ok(slot(name), {"commit", "-q", "-m", "ahead"});
    }
    return slot(name);
  }
  // A folder with no `.git` entry that git was never told about. Its one file holds 5 bytes, the
  // size the listing test expects.
  fs::path plain(const std::string& name) {
    write_file(slot(name) / "notes.txt", "hello");
    return slot(name);
  }
  // Leaves the trace of a run inside the slot. In a worktree these files stay uncommitted, so the
  // branch tip and its merge state do not change.
  void run_record(const fs::path& folder) { write_file(folder / ".vzk" / "runs" / "001" / "state.json", "{}"); }
  // The thread ids go into the record but not into `known_thread_ids`, so each one counts as
  // absent until the test inserts it there. An empty list leaves `record.threads` unset rather
  // than set to an empty vector.
  void development(const std::string& id, const fs::path& worktree, std::vector<std::string> threads) {
    developments::model::Development record{.id = id, .name = "D " + id};
    record.roots = {{m_repo.string(), worktree.string(), threads::model::Role::governed, "x"}};
    if (!threads.empty()) {
      record.threads.emplace();
      for (auto& thread : threads) record.threads->push_back({thread, "dev", std::nullopt});
    }
    m_registers.developments.push_back(std::move(record));
  }
  // Unlike `development`, this also marks the id as known, so the thread is present as soon as its
  // record is.
  void thread_record(const std::string& id, const fs::path& worktree) {
    threads::model::Thread record;
    record.id = id;
    record.name = "T " + id;
    record.roots = {{m_repo.string(), worktree.string(), threads::model::Role::governed}};
    m_registers.threads.push_back(std::move(record));
    m_registers.known_thread_ids.insert(id);
  }
  void project(const std::string& id, bool open, std::vector<std::string> developments,
               std::vector<std::string> threads = {}) {
    auto state = projects::machine::fresh(id, m_dir.path().string());
    state.open = open;
    state.development_ids = std::move(developments);
    state.thread_ids = std::move(threads);
    m_registers.states.push_back(std::move(state));
  }
  // `phases` collects what the phase callback hears, in order. With null the callback does
  // nothing.
  OrphanWorktree classify_slot(const fs::path& path, std::vector<Phase>* phases = nullptr) {
    return classify(m_registers, m_live, Candidate{"app", path}, [&](Phase phase) {
      if (phases != nullptr) phases->push_back(phase);
    });
  }

  git::testing::TempDir m_dir;
  fs::path m_repo;
  Registers m_registers;
  LiveProcesses m_live;
};

// Each row's `make` prepares the disk and the registers and returns the slot to classify. It is a
// function so that it runs inside the loop, after the previous row's records are cleared. The disk
// is not cleared, so every row needs a slot name of its own, and every worktree row a new branch
// name.
TEST_F(Classify, EveryClassWithItsFlags) {
  struct Case {
    std::string name;
    std::function<fs::path()> make;
    OrphanClass verdict;
    bool removable;
    bool preselected;
  };
  const Case cases[] = {
      {"development with a present thread, open project",
       [&] {
         development("d1", plain("d1"), {"t1"});
         m_registers.known_thread_ids.insert("t1");
         project("p", true, {"d1"});
         return slot("d1");
       },
       OrphanClass::live, false, false},
      {"development with a present thread, no project",
       [&] {
         // One known thread is enough: `gone` is missing, but `t1` keeps the verdict from being
         // `development_without_thread`. With no project listing `d2`, the result is the same as
         // for a closed project.
         development("d2", plain("d2"), {"gone", "t1"});
         m_registers.known_thread_ids.insert("t1");
         return slot("d2");
       },
       OrphanClass::closed_project, true, false},
      {"development whose role threads are all missing",
       [&] {
         // The project is open, yet the verdict is not `live`: a development whose threads are all
         // missing is judged by that first.
         development("d3", plain("d3"), {"gone"});
         project("p3", true, {"d3"});
         return slot("d3");
       },
       OrphanClass::development_without_thread, true, false},
      {"thread no project lists", [&] { thread_record("t4", plain("t4")); return slot("t4"); }, OrphanClass::live,
       false, false},
      {"thread listed only by a closed project",
       [&] {
         // Row `t4` has the same kind of record and no project, and is `live`. Being listed by a
         // closed project alone is what turns a thread's slot into `closed_project`.
         thread_record("t5", plain("t5"));
         project("p5", false, {}, {"t5"});
         return slot("t5");
       },
       OrphanClass::closed_project, true, false},
      {"lane with a live run",
       [&] {
         // The run works in a subfolder, so this row also covers that a path below the slot counts
         // as inside it. There is no run record here: the live run alone makes the lane in
         // progress.
         m_live.runs.push_back({"t6", commands::RunKind::vzk, slot("TASK-6") / "sub"});
         return plain("TASK-6");
       },
       OrphanClass::lane_in_progress, false, false},
      {"lane without a run record", [&] { return plain("TASK-7"); }, OrphanClass::lane_finished, true, false},
      {"lane with a record and no branch",
       [&] {
         // A run record without a branch gives nothing to prove the work was integrated, so the
         // lane stays in progress. `TASK-7`, the same folder without the record, is finished.
         run_record(plain("TASK-8"));
         return slot("TASK-8");
       },
       OrphanClass::lane_in_progress, false, false},
      {"lane with a record, merged",
       [&] {
         // The branch has no commit beyond `main`, so it counts as merged and the record no longer
         // holds the lane open.
         run_record(worktree("TASK-9"));
         return slot("TASK-9");
       },
       OrphanClass::lane_finished, true, false},
      {"lane with a record, commits not integrated",
       [&] {
         run_record(worktree("TASK-10", true));
         return slot("TASK-10");
       },
       OrphanClass::lane_in_progress, false, false},
      {"lane with a record, detached HEAD",
       [&] {
         // The commit is the same one `main` points to, as in `TASK-9`. Detaching HEAD is the sole
         // difference, and it is enough to keep the lane in progress.
         run_record(worktree("TASK-11"));
         git_ok(slot("TASK-11"), {"checkout", "-q", "--detach"});
         return slot("TASK-11");
       },
       OrphanClass::lane_in_progress, false, false},
      {"TASK without the dash is no lane", [&] { return plain("TASK"); }, OrphanClass::unregistered, true, false},
      {"registered, named by nobody", [&] { return worktree("feat"); }, OrphanClass::unowned, true, false},
      {"unregistered folder", [&] { return plain("loose"); }, OrphanClass::unregistered, true, false},
      {"empty folder",
       [&] {
         fs::create_directories(slot("empty"));
         return slot("empty");
       },
       OrphanClass::empty, true, true},
      {"a .git file whose worktree was pruned",
       [&] {
         // The `.git` file points to a worktree entry that was never made in the repository.
         // Having the file is therefore not enough to be registered: git's own list decides.
         write_file(slot("pruned") / ".git", "gitdir: " + (m_repo / ".git" / "worktrees" / "pruned").string());
         write_file(slot("pruned") / "a.txt", "a");
         return slot("pruned");
       },
       OrphanClass::unregistered, true, false},
      {"a session does not keep a slot from removal",
       [&] {
         // A session in the slot leaves it removable and even preselected, whereas the live run of
         // `TASK-6` blocks removal.
         m_live.sessions.push_back({"t7", slot("held")});
         fs::create_directories(slot("held"));
         return slot("held");
       },
       OrphanClass::empty, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, records and live processes of earlier rows would still be there when the
    // next slot is classified.
    m_registers.developments.clear();
    m_registers.threads.clear();
    m_registers.states.clear();
    m_registers.known_thread_ids.clear();
    m_live = {};
    const auto classified = classify_slot(c.make());
    // Compared as text so that a failure prints the class names instead of raw enum values.
    EXPECT_EQ(to_string(classified.verdict), to_string(c.verdict));
    EXPECT_EQ(classified.removable, c.removable);
    EXPECT_EQ(classified.preselected, c.preselected);
  }
}

TEST_F(Classify, GitStateOfASlot) {
  const auto ahead = classify_slot(worktree("feat", true));
  EXPECT_EQ(ahead.registered, true);
  EXPECT_EQ(ahead.repository, m_repo);
  EXPECT_TRUE(ahead.has_git_file);
  EXPECT_EQ(ahead.branch, "feat");
  EXPECT_EQ(ahead.dirty, false);
  ASSERT_TRUE(ahead.merge);
  // Comparing the dumped text pins the order of the keys as well as their values. `ahead` is 1 for
  // the single commit made by `worktree("feat", true)`.
  EXPECT_EQ(to_json(ahead)["merge"].dump(),
            R"({"repo":")" + m_repo.string() +
                R"(","merged":false,"ahead":1,"branch":"feat","into":null,"unknown":null,"gone":false})");

  // The file is never added to the index: an untracked file is enough to make the slot dirty.
  write_file(slot("feat") / "work.txt", "x");
  EXPECT_EQ(classify_slot(slot("feat")).dirty, true);

  git_ok(slot("feat"), {"checkout", "-q", "--detach"});
  const auto detached = classify_slot(slot("feat"));
  // With HEAD detached the branch reads as the literal `HEAD`, not as null. The merge state is
  // still filled in, but as unknown with its reason, and unknown counts as not merged.
  EXPECT_EQ(detached.branch, "HEAD");
  ASSERT_TRUE(detached.merge);
  EXPECT_FALSE(detached.merge->merged());
  EXPECT_EQ(to_json(detached)["merge"]["unknown"], "HEAD is detached: its commits may be on no branch");

  const auto loose = classify_slot(plain("loose"));
  // `registered` is false rather than null because git could answer: the folder lies inside the
  // outer repository from `SetUp`. The dirty flag, branch and merge stay null, since the slot is
  // no worktree.
  EXPECT_EQ(loose.registered, false);
  EXPECT_EQ(loose.dirty, std::nullopt);
  EXPECT_EQ(loose.branch, std::nullopt);
  EXPECT_EQ(loose.merge.has_value(), false);
}

// Classifies the same empty slot twice, with one unreadable record added in between, so that
// record alone accounts for the lost preselection. An unread record might have named the slot.
TEST_F(Classify, UnreadableRecordsPreselectNothing) {
  fs::create_directories(slot("empty"));
  EXPECT_TRUE(classify_slot(slot("empty")).preselected);
  m_registers.unreadable.push_back("/h/threads/x.json: could not be read (EOF)");
  const auto classified = classify_slot(slot("empty"));
  EXPECT_FALSE(classified.preselected);
  // Index 2 because an unnamed slot's evidence opens with two lines, one saying no development
  // names it and one saying no thread does.
  EXPECT_EQ(classified.evidence[2], "/h/threads/x.json: could not be read (EOF)");
}

TEST_F(Classify, EvidenceOfANamedSlotAndOfALane) {
  const auto named = plain("named");
  development("d1", named, {"t1", "t2"});
  // `t2` is known and `t1` is not, which gives one `present` and one `absent` line. Neither file
  // exists on disk: the answer comes from `known_thread_ids`.
  m_registers.known_thread_ids.insert("t2");
  project("p", false, {"d1"});
  std::vector<Phase> phases;
  const auto classified = classify_slot(named, &phases);
  const std::string dir = m_dir.path().string();
  EXPECT_EQ(classified.evidence,
            (std::vector<std::string>{
                dir + "/developments/d1.json: names it in roots[]",
                dir + "/threads/t1.json: absent",
                dir + "/threads/t2.json: present",
                dir + "/projects/p.json: lists it (closed)",
                "git worktree list --porcelain from " + named.string() + ": not registered",
            }));
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::classifying, Phase::measuring}));
  EXPECT_EQ(to_json(classified)["namedBy"].dump(),
            R"({"kind":"development","id":"d1","name":"D d1","projectIds":["p"],"projectOpen":false})");

  // With `d1` gone, nothing names the lane, and the evidence reports 0 developments read. The
  // project `p` stays in the registers but leaves no line in the lane's evidence.
  m_registers.developments.clear();
  const auto lane = worktree("TASK-3", true);
  run_record(lane);
  const auto classified_lane = classify_slot(lane);
  EXPECT_EQ(classified_lane.evidence,
            (std::vector<std::string>{
                "no development in " + dir + "/developments names it (0 read)",
                "no thread in " + dir + "/threads names it (0 read)",
                "git worktree list --porcelain from " + lane.string() + ": registered by " + m_repo.string(),
                (lane / ".git").string() + ": present",
                "the folder starts with TASK-: a lane of the chain (SPEC-CORE-031 §3.1bis)",
                "RunRegistry: no live run in it",
                (lane / ".vzk" / "runs" / "001").string() + ": present",
                "branch TASK-3: 1 commits not integrated",
            }));
}

// The slots are made as `b`, `a`, `B` and must come back as `B`, `a`, `b`: uppercase sorts before
// lowercase, whatever the order of creation.
TEST_F(Classify, ListingOrdersAndReportsProgress) {
  Subject subject{.project_id = "p", .base = m_dir.path(), .repositories = {{"app", m_repo}}};
  plain("b");
  fs::create_directories(slot("a"));
  plain("B");
  // Neither development has a folder on disk: `gone` is a slot never created, and `elsewhere` lies
  // outside the worktrees root. Both must be reported as records without a tree, `d0` first
  // although `d1` was added first.
  development("d1", slot("gone"), {});
  development("d0", m_dir.path() / "elsewhere", {});
  project("p", true, {"d0"});
  std::vector<std::string> progress;
  const auto report = list(subject, m_registers, m_live, [&](const Progress& step) {
    progress.push_back(fmt::format("{} {}/{} {}", to_string(step.phase), step.done, step.total,
                                   fs::path(step.path).filename().string()));
  });
  // `done` counts the slots already finished, so both phases of `B` show 0 of 3. The empty `a` has
  // no measuring step but still counts, which is why `b` starts at 2.
  EXPECT_EQ(progress, (std::vector<std::string>{"classifying 0/3 B", "measuring 0/3 B", "classifying 1/3 a",
                                                "classifying 2/3 b", "measuring 2/3 b"}));
  const auto json = to_json(report);
  ASSERT_EQ(json["worktrees"].size(), 3u);
  EXPECT_EQ(json["worktrees"][0]["path"], slot("B").string());
  // Index 1 is the empty `a`, and index 2 is `b` with the 5 bytes of `hello`.
  EXPECT_EQ(json["worktrees"][1]["files"], 0);
  EXPECT_EQ(json["worktrees"][2]["bytes"], 5);
  EXPECT_EQ(json["recordsWithoutTree"].dump(),
            R"([{"developmentId":"d0","name":"D d0","worktree":")" + (m_dir.path() / "elsewhere").string() +
                R"(","projectIds":["p"],"projectOpen":true},{"developmentId":"d1","name":"D d1","worktree":")" +
                slot("gone").string() + R"(","projectIds":[],"projectOpen":false}])");
  EXPECT_EQ(json["worktreesRoot"], (m_dir.path() / ".worktrees").string());
}

}  // namespace
}  // namespace mq::worktrees::orphans
