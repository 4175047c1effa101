/*
 * Checks how the run registry numbers runs, what it keeps of them in `runs.json`, and how it ends
 * the sessions it owns. The `RunsFile` cases work on a file in a temporary folder: they write it
 * by hand or through `reserve`, `finished` and `release`, then read it back, often through a
 * second `load_in` that stands for a restart. The `RunRegistry` cases pass no file, and where a
 * process matters they attach a real `/bin/sh` session whose output and exit a `Recorder`
 * collects. The last case covers `TaskLaunches`, whose reservations end with their scope.
 */
#include "runs/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "git/test_repo.h"
#include "pty/test_sink.h"
#include "runs/persisted.h"

namespace mq::runs::registry {
namespace {

using commands::RunKind;
using git::testing::TempDir;

// Runs the script under `/bin/sh -c` with the fixed session id `t1`. Output and exit go to the
// recorder's sink, so a test waits on the recorder rather than on the session, which it usually
// moves into the registry.
std::unique_ptr<pty::session::PtySession> shell_session(const std::string& script, pty::testing::Recorder& recorder) {
  auto session = pty::session::PtySession::spawn_program(pty::session::SpawnRequest{
      .id = "t1", .program = "/bin/sh", .args = {"-c", script}, .sink = recorder.sink()});
  EXPECT_TRUE(session) << session.error().to_string();
  return std::move(*session);
}

std::string file_text(const std::filesystem::path& path) { return git::testing::read_file(path); }

// `next` is the last ordinal handed out, not the next free one, so the counter goes on from the
// larger of `next` and the highest ordinal in the list. With `next` 12 and a run 14 the new run
// gets 15; with `next` 20 and the same run it gets 21.
TEST(RunsFile, LoadRulesSetTheCounterAndEndEveryRunningRun) {
  struct Case {
    std::string text;
    std::uint64_t first_ordinal;
    std::size_t remembered;
  };
  // Where `runs` is not a list the whole file counts for nothing, so the 3 in `next` is dropped
  // too and numbering starts at 1. The run without a `root` is not listed, but its ordinal 2 still
  // pushes the first new one to 3.
  const std::vector<Case> cases = {
      {R"({"next": 12, "runs": [{"ordinal": 14, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s"}]})", 15, 1},
      {R"({"next": 20, "runs": [{"ordinal": 14, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s", "exitCode": 0}]})", 21, 1},
      {R"({"next": 3, "runs": 5})", 1, 0},
      // A run left out keeps its ordinal taken.
      {R"({"runs": [{"ordinal": 2, "threadId": "t", "kind": "vzk", "startedAt": "s"}]})", 3, 0},
      {"not json", 1, 0},
      {"", 1, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto file = dir.path() / "runs.json";
    git::testing::write_file(file, c.text);
    auto registry = RunRegistry::load_in(file);
    // The list is taken before the reservation below, which would otherwise add a live run to it
    // and break both the count and the check that each run has ended.
    auto runs = registry->list();
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), c.remembered) << c.text;
    // No process of an earlier registry belongs to this one, so a loaded run counts as ended even
    // where the file has no `exitCode`.
    for (const auto& run : *runs) EXPECT_TRUE(run.exit.ended) << c.text;
    EXPECT_EQ(registry->reserve("t2", RunKind::build, "/w", "s", std::nullopt).value(), c.first_ordinal) << c.text;
  }
}

// A `next` or an ordinal of 2^64-1 made the counter wrap to 0, and the second new run took
// ordinal 1: its finish wrote over run 1, which was lost.
TEST(RunsFile, TheCounterNeverWrapsOntoTheRunsOfTheFile) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::uint64_t> listed;  // after two new runs
  };
  // Run 1 is the one at risk, and its root `/first` is what tells it apart from a new run that
  // took its ordinal, since new runs get `/new`.
  const std::string first = R"({"ordinal": 1, "threadId": "t", "kind": "vzk", "root": "/first", "startedAt": "s", "exitCode": 0})";
  // Each case puts 2^64-1 in a different place. The value must not move the counter, and a run
  // that carries it is not listed, so the two new runs get 2 and 3 after the existing 1.
  const Case cases[] = {
      {"next", R"({"next": 18446744073709551615, "runs": [)" + first + "]}", {1, 2, 3}},
      {"an ordinal", R"({"next": 1, "runs": [)" + first +
                         R"(, {"ordinal": 18446744073709551615, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s"}]})",
       {1, 2, 3}},
      {"both", R"({"next": 18446744073709551615, "runs": [)" + first +
                   R"(, {"ordinal": 18446744073709551615, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s"}]})",
       {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.path() / "runs.json";
    git::testing::write_file(file, c.text);
    ::testing::internal::CaptureStderr();
    auto registry = RunRegistry::load_in(file);
    // One new run is not enough to show the damage: a wrapped counter hands out 0 first and
    // reaches 1 only on the second turn. Finishing each run makes the registry write it to the
    // file.
    for (int i = 0; i < 2; ++i) {
      const auto ordinal = registry->reserve("t", RunKind::vzk, "/new", "s", std::nullopt).value();
      registry->finished(ordinal, 1);
    }
    (void)::testing::internal::GetCapturedStderr();
    // A fresh load reads what reached the disk, not what the first registry holds in memory.
    const auto runs = RunRegistry::load_in(file)->list().value();
    std::vector<std::uint64_t> listed;
    for (const auto& run : runs) listed.push_back(run.ordinal);
    EXPECT_EQ(listed, c.listed);
    ASSERT_FALSE(runs.empty());
    // The ordinals alone could look right with run 1 replaced, so its root is compared as well.
    EXPECT_EQ(runs[0].root, "/first");
  }
}

// At the last ordinal the registry refuses a new run, and the file stays as it was.
TEST(RunsFile, NoNewRunAfterTheLastOrdinal) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  // `next` already stands at the limit, so the ordinal after it would be the first one past the
  // range.
  const std::string text = R"({"next": 9007199254740991, "runs": []})";
  git::testing::write_file(file, text);
  auto registry = RunRegistry::load_in(file);
  // Both kinds are tried because only the `vzk` run would be noted in the file; the `build` run
  // lives in memory alone and has to respect the same limit.
  for (const auto kind : {RunKind::vzk, RunKind::build}) {
    const auto refused = registry->reserve("t", kind, "/w", "s", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "io error: no run number is left: every one up to 9007199254740991 is taken");
  }
  // A refused reservation must not leave an entry behind, or the thread would seem to have a live
  // run that nobody can finish.
  EXPECT_TRUE(registry->list().value().empty());
  EXPECT_EQ(file_text(file), text);
}

// Another writer of the file (a second window on the same home) noted a run this registry did not
// count: the next run took its ordinal and its finish wrote over it.
TEST(RunsFile, ANewRunNeverTakesAnOrdinalTheFileHolds) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  RunRegistry registry(file);
  EXPECT_EQ(registry.reserve("t", RunKind::vzk, "/w", "s", std::nullopt).value(), 1U);
  // `note_in` writes straight to the file, so the registry, whose own counter stands at 1, is not
  // told about run 2.
  persisted::note_in(file, persisted::PersistedRun{.ordinal = 2, .thread_id = "other", .kind = RunKind::vzk,
                                                   .root = "/other", .started_at = "s", .exit = Exit::with(0)});
  // By its own count the registry would hand out 2. It has to take the file into account when it
  // reserves, and so gets 3.
  const auto ordinal = registry.reserve("t", RunKind::vzk, "/w", "s", std::nullopt).value();
  EXPECT_EQ(ordinal, 3U);
  registry.finished(ordinal, 0);
  // Three entries prove that nothing was overwritten: runs 1 and 3 of this registry with the
  // foreign run 2 between them, at index 1.
  const auto noted = persisted::load_raw_in(file).runs;
  ASSERT_EQ(noted.size(), 3U);
  EXPECT_EQ(noted[1].thread_id, "other");
  // The counter goes on from there for every kind.
  EXPECT_EQ(registry.reserve("t", RunKind::build, "/w", "s", std::nullopt).value(), 4U);
}

TEST(RunsFile, ARunSavedWithoutCodeListsAsEndedWithNull) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  // The entry has no `exitCode`, which is how a run that never finished looks on disk. It also
  // holds a null `identifier` and an unknown key, and neither may make the load drop the run.
  git::testing::write_file(file, R"({"next": 1, "runs": [{"ordinal": 1, "threadId": "t", "kind": "vzk", "root": "/w", "identifier": null, "startedAt": "s", "extra": 1}]})");
  auto runs = RunRegistry::load_in(file)->list().value();
  ASSERT_EQ(runs.size(), 1U);
  // The outward form writes `exitCode` as null for a run that ended without a code, while a
  // missing identifier or step is left out entirely.
  EXPECT_EQ(nlohmann::ordered_json(runs[0]).dump(),
            R"({"ordinal":1,"threadId":"t","kind":"vzk","root":"/w","startedAt":"s","exitCode":null})");
}

TEST(RunsFile, ChainRunnerRunsAreNotedWithTheirExitAndForgottenOnRelease) {
  TempDir dir;
  // The `home` folder does not exist yet, so the first save has to create it.
  const auto file = dir.path() / "home" / "runs.json";
  RunRegistry registry(file);
  // The build run takes ordinal 1 but is kept in memory only. The file appears with the first
  // `vzk` run, which is why that run is noted as 2 and nothing in the file mentions 1.
  const auto build = registry.reserve("t", RunKind::build, "/w/a", "s", std::nullopt).value();
  EXPECT_FALSE(std::filesystem::exists(file));
  const auto vzk = registry.reserve("t", RunKind::vzk, "/w/b", "2025-01-31T10:00:00Z", "ID-1").value();
  EXPECT_EQ(file_text(file), R"({
  "next": 2,
  "runs": [
    {
      "ordinal": 2,
      "threadId": "t",
      "kind": "vzk",
      "root": "/w/b",
      "identifier": "ID-1",
      "startedAt": "2025-01-31T10:00:00Z"
    }
  ]
})");
  registry.finished(vzk, 12);
  EXPECT_EQ(persisted::load_raw_in(file).runs.at(0).exit, Exit::with(12));
  registry.finished(build, 0);
  // Releasing removes the entry, but `next` stays 2, so a later run cannot get the ordinal of a
  // forgotten one. The finished build has left no trace in the file either.
  registry.release(vzk);
  EXPECT_EQ(file_text(file), "{\n  \"next\": 2,\n  \"runs\": []\n}");
  // Shutting down leaves the file alone.
  (void)registry.reserve("t", RunKind::vzk, "/w/b", "s", std::nullopt).value();
  const auto before = file_text(file);
  // Shutdown empties the registry's own list but does not touch the entry, which stays without an
  // `exitCode`. The next load then lists that run as ended without a code.
  registry.shutdown_thread("t");
  registry.shutdown_all();
  EXPECT_EQ(file_text(file), before);
  EXPECT_TRUE(registry.list().value().empty());
}

// The step a chain's finish reached is what tells an approved run that could not be brought home
// from a killed one; it survives a restart, and a file noted before it existed still loads.
TEST(RunsFile, TheFinishingStepIsNotedAndReadBack) {
  struct Case {
    std::string name;
    std::optional<std::int32_t> code;
    std::optional<std::uint64_t> step;
    std::string listed;  // the outward form's ending, after a restart
  };
  // The code alone cannot tell the middle cases apart: three of them end with null and differ only
  // in the step, and the last has neither.
  const Case cases[] = {
      {"approved and brought home", 0, 4, R"("exitCode":0,"step":4})"},
      {"publishing failed", std::nullopt, 3, R"("exitCode":null,"step":3})"},
      {"the merge failed", std::nullopt, 4, R"("exitCode":null,"step":4})"},
      {"killed", std::nullopt, 2, R"("exitCode":null,"step":2})"},
      {"no finish (a run's sink)", std::nullopt, std::nullopt, R"("exitCode":null})"},
  };
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  RunRegistry registry(file);
  for (const auto& c : cases) {
    const auto ordinal = registry.reserve("t", RunKind::vzk, "/w", "s", std::nullopt).value();
    registry.finished(ordinal, c.code, c.step);
  }
  // The runs were reserved in the order of the cases, so they hold ordinals 1 to 5 and the two
  // lists can be compared by index.
  const auto restarted = RunRegistry::load_in(file)->list().value();
  ASSERT_EQ(restarted.size(), std::size(cases));
  for (std::size_t i = 0; i < restarted.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(restarted[i].exit, Exit::with(cases[i].code));
    EXPECT_EQ(restarted[i].step, cases[i].step);
    // `step` is the last key of the outward form and is missing when there is none, so comparing
    // the end of the text checks both its value and its absence.
    EXPECT_TRUE(nlohmann::ordered_json(restarted[i]).dump().ends_with(cases[i].listed)) << nlohmann::ordered_json(restarted[i]);
  }
  // Written by a version that knew no step, next to one that knows keys this one does not.
  git::testing::write_file(file, R"({"next": 2, "runs": [
    {"ordinal": 1, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s", "exitCode": null},
    {"ordinal": 2, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s", "exitCode": null, "step": 3, "later": {"x": 1}}]})");
  const auto older = RunRegistry::load_in(file)->list().value();
  ASSERT_EQ(older.size(), 2U);
  EXPECT_EQ(older[0].step, std::nullopt);
  EXPECT_EQ(older[1].step, 3U);
}

// A process killed between the temporary and the rename leaves the temporary behind; the next
// save removes it, and leaves alone the one of a writer that still runs (pid 1 always does; no
// process can have the largest pid).
TEST(RunsFile, ASaveRemovesTheTemporaryOfAKilledWriter) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  // The process id is the first number in the temporary's name, and it decides whether the writer
  // is gone.
  git::testing::write_file(dir.path() / ".runs.2147483647.0.tmp", "{}");
  git::testing::write_file(dir.path() / ".runs.1.0.tmp", "{}");
  ASSERT_TRUE(persisted::save(file, persisted::Persisted{.next = 3, .runs = {}}));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  // A directory is read in no particular order, so the names are sorted before they are compared.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{".runs.1.0.tmp", "runs.json"}));
  EXPECT_EQ(file_text(file), "{\n  \"next\": 3,\n  \"runs\": []\n}");
}

// The limit holds per thread and per kind, and `vzk` runs are exempt: the same thread may have
// several live at once.
TEST(RunRegistry, OnlyOneBuildRunOrTestOfAKindIsLivePerThread) {
  RunRegistry registry;
  const auto first = registry.reserve("t", RunKind::build, "/w", "s", std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 1U);
  auto second = registry.reserve("t", RunKind::build, "/w", "s", std::nullopt);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), CoreError::run_already_live("build"));
  EXPECT_TRUE(registry.reserve("t", RunKind::run, "/w", "s", std::nullopt));
  EXPECT_TRUE(registry.reserve("other", RunKind::build, "/w", "s", std::nullopt));
  EXPECT_TRUE(registry.reserve("t", RunKind::vzk, "/w", "s", std::nullopt));
  EXPECT_TRUE(registry.reserve("t", RunKind::vzk, "/w", "s", std::nullopt));
  registry.finished(*first, 2);
  // The finished build makes room for another. The ordinal is 6 because all threads share one
  // counter and the refused attempt used none: 1 build, 2 run, 3 the other thread's build, 4 and 5
  // `vzk`.
  EXPECT_EQ(registry.reserve("t", RunKind::build, "/w", "s", std::nullopt).value(), 6U);
  const auto listed = registry.list(std::string("t")).value();
  // Of the six runs number 3 belongs to `other`, which leaves five. The finished build stays
  // listed with its exit and comes first.
  ASSERT_EQ(listed.size(), 5U);
  EXPECT_EQ(listed.front().exit, Exit::with(2));
  EXPECT_TRUE(registry.list(std::string("nobody")).value().empty());
}

TEST(RunRegistry, AttachingToAVanishedRunEndsTheSession) {
  RunRegistry registry;
  const auto ordinal = registry.reserve("t1", RunKind::build, "/w", "s", std::nullopt).value();
  // Stands for a run that was released while its session was still being spawned.
  registry.release(ordinal);
  pty::testing::Recorder recorder;
  auto session = shell_session("echo READY; sleep 30", recorder);
  ASSERT_TRUE(recorder.wait_text("READY"));
  // The session is moved into `attach`, so after a refusal the caller has nothing left to end it
  // with and `attach` must do so itself. The script sleeps for 30 seconds so that the shell is
  // still alive at this point.
  auto attached = registry.attach(ordinal, std::move(session));
  ASSERT_FALSE(attached);
  EXPECT_EQ(attached.error(), CoreError::run_already_live("vzk"));
  EXPECT_TRUE(recorder.wait_exit());
}

TEST(RunRegistry, KillEndsTheWholeGroupEvenWhatIgnoresTheHangUp) {
  // The short grace keeps the test quick: `kill` has to go beyond the hang-up once these 200 ms
  // have passed, because the script ignores it.
  RunRegistry registry(std::nullopt, Limits{.shutdown_wait = std::chrono::milliseconds(2000),
                                            .kill_grace = std::chrono::milliseconds(200)});
  pty::testing::Recorder recorder;
  const auto ordinal = registry.reserve("t1", RunKind::run, "/w", "s", std::nullopt).value();
  // The grandchild ignores the hang-up and would outlive its shell.
  auto session = shell_session("trap '' HUP; (trap '' HUP; sleep 30) & echo READY; wait", recorder);
  // The id is read before the session is moved away. The shell leads its own process group, so its
  // pid also names the group.
  const pid_t group = session->pid();
  // `READY` is printed after the trap is set; killing earlier could hit a shell that still dies
  // from the hang-up, and the test would prove nothing.
  ASSERT_TRUE(recorder.wait_text("READY"));
  ASSERT_TRUE(registry.attach(ordinal, std::move(session)));
  ASSERT_TRUE(registry.kill("t1", RunKind::build));  // another kind: nothing happens
  ASSERT_TRUE(registry.kill("t1", RunKind::run));
  ASSERT_TRUE(recorder.wait_exit());
  // The recorded exit is that of the shell alone, and the grandchild may vanish a moment later.
  // Signal 0 delivers nothing and only asks whether the group still has a member, so the loop
  // polls for up to 5 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((::kill(-group, 0) == 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(::kill(-group, 0), 0);
}

// A launch of a whole task, without an identifier, excludes every other launch of that task, while
// launches of different identifiers can run side by side.
TEST(TaskLaunches, OneLaunchPerTaskAndIdentifier) {
  auto launches = std::make_shared<TaskLaunches>();
  {
    // The reservations are held in `a` and `b`, and leaving the block gives them back. The next
    // block depends on that when it reserves the whole of task 7.
    auto a = launches->reserve(7, "A");
    auto b = launches->reserve(7, "B");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(launches->reserve(7, "A").error(), CoreError::identifier_already_launching("A"));
    // A whole-task launch is refused while even one identifier is in flight. Task 8 is not
    // affected.
    EXPECT_EQ(launches->reserve(7, std::nullopt).error(), CoreError::task_already_launching(7));
    EXPECT_TRUE(launches->reserve(8, std::nullopt));
  }
  {
    auto whole = launches->reserve(7, std::nullopt);
    ASSERT_TRUE(whole);
    EXPECT_EQ(launches->reserve(7, "A").error(), CoreError::task_already_launching(7));
    EXPECT_EQ(launches->reserve(7, std::nullopt).error(), CoreError::task_already_launching(7));
  }
  // Succeeds only because `whole` went out of scope and released the task.
  EXPECT_TRUE(launches->reserve(7, "A"));
}

}  // namespace
}  // namespace mq::runs::registry
