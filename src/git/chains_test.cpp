// Tests of the composite chains and the gh gestures, with real git and the gh stand-in.
#include "git/chains.h"

#include "git/probes.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "git/write.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <map>
#include <sstream>

namespace mq::git::write {
namespace {

using testing::git_ok;
using testing::read_file;
using testing::RepoWithOrigin;
using testing::TempDir;
using testing::write_file;

// The note appears only for skipped steps. A push that failed after git's status 0 would read just
// "ended push", without code or reason.
std::string describe(const ChainEvent& event) {
  switch (event.kind) {
    case ChainEvent::Kind::started:
      return "started " + event.step + ": " + event.command_line;
    case ChainEvent::Kind::output:
      return "output";
    case ChainEvent::Kind::ended:
      return "ended " + event.step +
             (event.exit_code ? " " + std::to_string(*event.exit_code) : std::string()) +
             (event.skipped ? " skipped: " + event.note.value_or("") : std::string());
  }
  return "";
}

// How many output events arrive depends on how the pipes deliver their chunks, so they are dropped
// and the remaining sequence can be compared exactly.
std::vector<std::string> without_output(const std::vector<ChainEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    if (event.kind != ChainEvent::Kind::output) out.push_back(describe(event));
  }
  return out;
}

// commit_file has already committed, so the index equals HEAD and both earlier steps are skipped.
// The push still runs, and the outcome names HEAD although the chain itself made no commit.
TEST(PublishChain, NothingToStageOrCommitStillPushes) {
  RepoWithOrigin fixture;
  fixture.commit_file("b.txt", "b");
  std::vector<ChainEvent> events;
  const auto outcome = publish_chain(fixture.repo, std::nullopt, false, "main",
                                     [&](const ChainEvent& e) { events.push_back(e); });
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_TRUE(outcome->completed);
  EXPECT_EQ(outcome->commit, *worktree::head(fixture.repo));
  EXPECT_EQ(without_output(events),
            (std::vector<std::string>{"ended stage skipped: nothing to stage",
                                      "ended commit skipped: nothing staged to commit",
                                      "started push: git push", "ended push 0"}));
}

// Two spaces trim to an empty message. The check comes after "git add -A", so the call ends with
// an error while a.txt stays in the index.
TEST(PublishChain, StagedChangesWithoutMessageStayStaged) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "a.txt", "changed\n");
  const auto outcome = publish_chain(fixture.repo, "  ", true, "main", [](const ChainEvent&) {});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind(), "emptyMessage");
  EXPECT_EQ(git_ok(fixture.repo, {"diff", "--cached", "--name-only"}), "a.txt\n");
}

TEST(PublishChain, NewBranchIsPublishedWithItsUpstream) {
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"switch", "-q", "-c", "topic"});
  write_file(fixture.repo / "t.txt", "t\n");
  std::vector<ChainEvent> events;
  const auto outcome = publish_chain(fixture.repo, "add t", true, "topic",
                                     [&](const ChainEvent& e) { events.push_back(e); });
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_TRUE(outcome->completed);
  // The shown push lacks --porcelain and --end-of-options, which git does receive; the user sees
  // the command as one would type it.
  EXPECT_EQ(without_output(events),
            (std::vector<std::string>{"started stage: git add -A", "ended stage 0",
                                      "started commit: git commit -m add t", "ended commit 0",
                                      "started push: git push --set-upstream origin topic",
                                      "ended push 0"}));
  EXPECT_EQ(git_ok(fixture.origin, {"rev-parse", "topic"}), git_ok(fixture.repo, {"rev-parse", "HEAD"}));
}

// The second clone pushes an empty commit first, so origin's main holds a commit that the fixture
// lacks. The fixture's own push is then not a fast-forward and git rejects it.
TEST(PublishChain, RejectedPushIsAFailedStepNotAnError) {
  RepoWithOrigin fixture;
  TempDir other;
  git_ok(other.path(), {"clone", "-q", fixture.origin.string(), "clone"});
  git_ok(other.path() / "clone", {"commit", "-q", "--allow-empty", "-m", "elsewhere"});
  git_ok(other.path() / "clone", {"push", "-q"});
  fixture.commit_file("b.txt", "b");
  std::vector<ChainEvent> events;
  const auto outcome = publish_chain(fixture.repo, std::nullopt, false, "main",
                                     [&](const ChainEvent& e) { events.push_back(e); });
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->completed);
  EXPECT_EQ(outcome->failed_step, "push");
  // The outcome carries no commit for a failed push, although b.txt is committed locally.
  EXPECT_FALSE(outcome->commit);
  ASSERT_FALSE(events.empty());
  // The last event is Ended with git's own code. A push refused by check_pushed would end with a
  // note and no code instead.
  EXPECT_EQ(events.back().exit_code, 1);
}

// Puts the gh stand-in first on PATH and logs its calls to a file, for one test.
class GhStandIn {
 public:
  // PATH is copied into a string before setenv runs, since that call may invalidate the pointer
  // getenv returned. GIT_ASKPASS is set so that a test can tell whether it is taken out again on
  // the way to gh.
  explicit GhStandIn(const std::filesystem::path& log) : m_log(log) {
    const char* path = std::getenv("PATH");
    m_saved_path = path ? path : "";
    const std::string standins = std::string(MQ_SOURCE_DIR) + "/tests/standins";
    ::setenv("PATH", (standins + ":" + m_saved_path).c_str(), 1);
    ::setenv("MQ_GH_LOG", log.c_str(), 1);
    ::setenv("GIT_ASKPASS", "/bin/false", 1);
  }
  // The environment belongs to the whole process, so the changes must end with the test. As a
  // destructor this also runs when an ASSERT returns early, and unsetting a mode that was never
  // set does no harm.
  ~GhStandIn() {
    ::setenv("PATH", m_saved_path.c_str(), 1);
    ::unsetenv("MQ_GH_LOG");
    ::unsetenv("MQ_GH_MODE");
    ::unsetenv("GIT_ASKPASS");
  }
  // The mode holds for the following gh runs until another is set or the object is destroyed.
  void mode(const char* mode) { ::setenv("MQ_GH_MODE", mode, 1); }
  // The log has one JSON object per line, in call order. It is read afresh on each use, so a test
  // can look between two calls; a line that is not JSON throws and fails the test.
  std::vector<nlohmann::json> calls() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(read_file(m_log));
    for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  std::filesystem::path m_log;
  std::string m_saved_path;
};

TEST(PullRequest, GhRunsInTheRootWithoutPrompts) {
  RepoWithOrigin fixture;
  GhStandIn gh(fixture.dir.path() / "gh.log");
  ASSERT_TRUE(pr_create(fixture.repo));
  const auto calls = gh.calls();
  // The count is asserted first because the lines below index calls[0].
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["argv"], nlohmann::json({"pr", "create", "--fill"}));
  EXPECT_EQ(calls[0]["cwd"], fixture.repo.string());
  const auto& env = calls[0]["env"];
  EXPECT_EQ(env["GH_PROMPT_DISABLED"], "1");
  EXPECT_EQ(env["GH_NO_UPDATE_NOTIFIER"], "1");
  EXPECT_EQ(env["GIT_TERMINAL_PROMPT"], "0");
  EXPECT_EQ(env["GCM_INTERACTIVE"], "never");
  // The fixture object put GIT_ASKPASS into this process, so its absence in gh's environment shows
  // that it was removed for the child.
  EXPECT_FALSE(env.contains("GIT_ASKPASS"));
}

// gh's explanation must reach the user whichever stream it was written to. The step's name
// precedes it in the message.
TEST(PullRequest, FailuresCarryGhsWords) {
  RepoWithOrigin fixture;
  GhStandIn gh(fixture.dir.path() / "gh.log");
  struct Case {
    const char* mode;
    std::string message_start;
  };
  const Case cases[] = {
      {"fail-stderr", "git error: creating the pull request: pull request create failed"},
      {"fail-stdout", "git error: creating the pull request: a pull request for branch"},
      {"auth", "git error: creating the pull request: To get started with GitHub CLI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    gh.mode(c.mode);
    const auto created = pr_create(fixture.repo);
    ASSERT_FALSE(created);
    EXPECT_TRUE(created.error().to_string().starts_with(c.message_start)) << created.error().to_string();
  }
}

TEST(PublishAndPropose, PushesThenProposes) {
  RepoWithOrigin fixture;
  GhStandIn gh(fixture.dir.path() / "gh.log");
  git_ok(fixture.repo, {"switch", "-q", "-c", "dev"});
  fixture.commit_file("d.txt", "d");

  // A title of one space trims to empty and is refused before the push and before gh, which is why
  // the log is still empty afterwards.
  const auto blank = publish_and_propose(fixture.repo, "dev", "main", Proposal{" ", "body"});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().kind(), "proposalTitleEmpty");
  EXPECT_TRUE(gh.calls().empty());

  const auto filled = publish_and_propose(fixture.repo, "dev", std::nullopt, std::nullopt);
  ASSERT_TRUE(filled) << filled.error().to_string();
  EXPECT_EQ(*filled, "https://github.com/example/repo/pull/1");
  // The branch was new, so the first publish also had to give it an upstream.
  EXPECT_EQ(worktree::upstream_names_this_branch(fixture.repo, "dev"), true);

  // The branch has nothing new to push this time, and an up-to-date push must still count as
  // published and go on to gh. The empty body is allowed and is passed on as an empty argument.
  ASSERT_TRUE(publish_and_propose(fixture.repo, "dev", "main", Proposal{"Title", ""}));
  const auto calls = gh.calls();
  // Two calls, not three: the refused blank title left no entry.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["argv"], nlohmann::json({"pr", "create", "--head", "dev", "--fill"}));
  EXPECT_EQ(calls[1]["argv"], nlohmann::json({"pr", "create", "--base", "main", "--head", "dev",
                                              "--title", "Title", "--body", ""}));
}

// This test creates neither "dev" nor "task". The refusal is about the detached HEAD, and its text
// must give the worktree's path.
TEST(MergeIntoDevelopment, RefusesADetachedHead) {
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"switch", "-q", "--detach"});
  const auto merged = merge_into_development(fixture.repo, "dev", "task");
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().to_string(), "the task's branch was not merged into 'dev': " +
                                        fixture.repo.string() +
                                        " has a detached HEAD. Nothing was touched.");
}

// Both branches change a.txt from the same starting commit, so git cannot merge it by itself.
TEST(MergeIntoDevelopment, ConflictIsAbortedAndReported) {
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"switch", "-q", "-c", "task"});
  fixture.commit_file("a.txt", "task\n");
  git_ok(fixture.repo, {"switch", "-q", "main"});
  fixture.commit_file("a.txt", "main\n");
  const auto merged = merge_into_development(fixture.repo, "main", "task");
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().to_string(),
            "merging the task's branch clashed in: a.txt. The merge was aborted and the "
            "development worktree is as it was.");
  EXPECT_EQ(read_file(fixture.repo / "a.txt"), "main\n");
  // An empty status shows that the abort left no unmerged path, staged change or stray file.
  EXPECT_TRUE(git_ok(fixture.repo, {"status", "--porcelain"}).empty());
}

// main has not moved since "task" was made, so a plain merge would only fast-forward and the count
// would be 0. The expected 1 depends on --no-ff.
TEST(MergeIntoDevelopment, CleanMergeMakesAMergeCommit) {
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"switch", "-q", "-c", "task"});
  fixture.commit_file("t.txt", "t\n");
  git_ok(fixture.repo, {"switch", "-q", "main"});
  ASSERT_TRUE(merge_into_development(fixture.repo, "main", "task"));
  EXPECT_EQ(git_ok(fixture.repo, {"rev-list", "--count", "--merges", "HEAD"}), "1\n");
}

TEST(RefreshGovernance, SaysWhetherHeadMoved) {
  RepoWithOrigin fixture;
  // Comparing the expected with a bool fails for an error as well as for the wrong answer, so no
  // separate check for success is needed.
  EXPECT_EQ(refresh_governance(fixture.repo), false);
  TempDir other;
  git_ok(other.path(), {"clone", "-q", fixture.origin.string(), "clone"});
  // The commit is empty: no file changes, and the refresh must still report that HEAD moved.
  git_ok(other.path() / "clone", {"commit", "-q", "--allow-empty", "-m", "new"});
  git_ok(other.path() / "clone", {"push", "-q"});
  EXPECT_EQ(refresh_governance(fixture.repo), true);
}

// What a reset kept in the application home for a branch: per record folder, its files with
// their content ("name=content;" in name order).
std::vector<std::string> kept_records(const testing::TempHome& home, const std::string& branch) {
  // The record folders' own names hold a time and are left out of the result, so tests compare
  // content only. A branch such as "lane/t1" is a nested folder below "runs".
  std::vector<std::string> out;
  const auto shelf = home.path() / "ui-state" / "runs" / branch;
  // Before the first record is kept there is no shelf, and directory_iterator would throw on a
  // missing folder.
  if (!std::filesystem::is_directory(shelf)) return out;
  for (const auto& record : std::filesystem::directory_iterator(shelf)) {
    std::map<std::string, std::string> files;
    for (const auto& file : std::filesystem::recursive_directory_iterator(record.path())) {
      if (file.is_regular_file()) {
        files[file.path().lexically_relative(record.path()).string()] = read_file(file.path());
      }
    }
    std::string line;
    // The map yields names in text order, so one set of files gives one line whatever order the
    // disk lists them in, for example "runs/r/state.json=now;".
    for (const auto& [name, content] : files) line += name + "=" + content + ";";
    out.push_back(line);
  }
  // Directory order is unspecified; sorting lets the tests write their expectations as plain
  // lists.
  std::sort(out.begin(), out.end());
  return out;
}

// The worktree's entries that a reset retires.
std::vector<std::string> records_in_tree(const std::filesystem::path& root) {
  // Only the top level is listed, and an entry is judged by its name alone. A link or a pipe
  // called ".vzk" is therefore reported just like a folder.
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name == ".vzk" || name.starts_with(".vzk.reset-")) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The tree holds one of each sort: a changed tracked file, a stray file, the current record, a
// leftover of an earlier reset, and a file under ".agent". The first two are undone, both records
// move to the home, and ".agent" stays.
TEST(ResetWorktree, RestoresAndKeepsEveryRunRecordInTheHome) {
  testing::TempHome home;
  RepoWithOrigin fixture;
  write_file(fixture.repo / "a.txt", "changed\n");
  write_file(fixture.repo / "stray.txt", "x");
  write_file(fixture.repo / ".vzk" / "runs" / "r" / "state.json", "now");
  write_file(fixture.repo / ".vzk.reset-1-2" / "old.json", "before");
  write_file(fixture.repo / ".agent" / "keep", "k");
  ASSERT_TRUE(exclude_ours(fixture.repo));
  const auto reset = reset_worktree(fixture.repo);
  ASSERT_TRUE(reset) << reset.error().to_string();
  EXPECT_EQ(read_file(fixture.repo / "a.txt"), "a\n");
  EXPECT_FALSE(std::filesystem::exists(fixture.repo / "stray.txt"));
  EXPECT_EQ(read_file(fixture.repo / ".agent" / "keep"), "k");
  EXPECT_EQ(records_in_tree(fixture.repo), std::vector<std::string>{});
  EXPECT_EQ(git_ok(fixture.repo, {"status", "--porcelain", "--untracked-files=all"}), "");
  // The current record and the leftover become two separate entries on the shelf; they are not
  // merged into one.
  EXPECT_EQ(kept_records(home, "main"), (std::vector<std::string>{"old.json=before;", "runs/r/state.json=now;"}));
}

// Two resets in a row can easily fall within the same second, so a folder named by time alone
// would collide. Both contents have to be found afterwards.
TEST(ResetWorktree, RecordsOfOneSecondAreKeptApartAndNothingShowsAfterwards) {
  // The reset marks its own names as ignored, so git alone would not show a record it left behind:
  // the tree itself is looked at too.
  testing::TempHome home;
  RepoWithOrigin fixture;
  // The slash in the name puts the shelf two folders deep, which the reset has to create.
  git_ok(fixture.repo, {"switch", "-q", "-c", "lane/t1"});
  write_file(fixture.repo / ".vzk" / "run.json", "first");
  ASSERT_TRUE(reset_worktree(fixture.repo));
  write_file(fixture.repo / ".vzk" / "run.json", "second");
  const auto again = reset_worktree(fixture.repo);
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_EQ(git_ok(fixture.repo, {"status", "--porcelain", "--untracked-files=all"}), "");
  EXPECT_EQ(records_in_tree(fixture.repo), std::vector<std::string>{});
  EXPECT_EQ(kept_records(home, "lane/t1"), (std::vector<std::string>{"run.json=first;", "run.json=second;"}));
}

TEST(ResetWorktree, ARecordThatCannotBeKeptStaysWhereItIs) {
  testing::TempHome home;
  RepoWithOrigin fixture;
  write_file(fixture.repo / ".vzk" / "run.json", "now");
  write_file(fixture.repo / ".vzk.reset-1-2" / "old.json", "before");
  // A plain file takes the place of the folder, so no shelf can be created below it.
  write_file(home.path() / "ui-state", "a file where the application home should be");
  const auto refused = reset_worktree(fixture.repo);
  ASSERT_FALSE(refused);
  // Resetting again would meet the same file: the error says what to do instead.
  EXPECT_EQ(refused.error().kind(), "worktreeResetBlocked");
  EXPECT_NE(refused.error().to_string().find(".vzk.reset-1-2 could not be kept"), std::string::npos)
      << refused.error().to_string();
  EXPECT_NE(refused.error().to_string().find((home.path() / "ui-state").string() +
                                             " is a file where the records need a folder; move it away"),
            std::string::npos)
      << refused.error().to_string();
  // Both records keep their names and places: the failed copy of the leftover stopped the reset
  // before ".vzk" was moved or removed.
  EXPECT_EQ(records_in_tree(fixture.repo), (std::vector<std::string>{".vzk", ".vzk.reset-1-2"}));
  EXPECT_EQ(read_file(fixture.repo / ".vzk" / "run.json"), "now");

  // With the obstacle gone, the same call finishes the work. Two entries are expected, so the
  // refused attempt must not have left a duplicate.
  std::filesystem::remove(home.path() / "ui-state");
  const auto finished = reset_worktree(fixture.repo);
  ASSERT_TRUE(finished) << finished.error().to_string();
  EXPECT_EQ(records_in_tree(fixture.repo), std::vector<std::string>{});
  EXPECT_EQ(kept_records(home, "main"), (std::vector<std::string>{"old.json=before;", "run.json=now;"}));
}

// Disk the application home takes, links not followed.
std::uintmax_t disk_use(const std::filesystem::path& folder) {
  // lstat's st_blocks counts units of 512 bytes really allocated. A sparse file of 4 GiB thus adds
  // almost nothing, while a copy with its holes written out would add the full size.
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status{};
    if (::lstat(entry.path().c_str(), &status) == 0) bytes += static_cast<std::uintmax_t>(status.st_blocks) * 512;
  }
  return bytes;
}

// Entries under folder (links not followed) named `name`.
std::vector<std::filesystem::path> found_under(const std::filesystem::path& folder, const std::string& name) {
  // The recursive iterator does not enter linked folders by default, so a name is found only if it
  // really lies under the folder. A missing folder gives an empty list.
  std::vector<std::filesystem::path> out;
  if (!std::filesystem::is_directory(folder)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename() == name) out.push_back(entry.path());
  }
  return out;
}

// Each case puts something awkward where a record belongs and runs one reset, followed by the same
// checks. The reset must succeed, empty the tree of records, leave the outside folder whole and
// copy none of its content.
TEST(ResetWorktree, WhateverARecordHoldsOnlyTheWorktreeIsCopiedAndTheResetFinishes) {
  using Path = std::filesystem::path;
  struct Case {
    std::string_view name;
    std::function<void(const Path& root, const Path& outside, const Path& home)> make;
    std::string kept_link;     // a link kept in the record under this name
    std::string logged;        // a text the "[reset]" line carries
  };
  const std::vector<Case> cases{
      {"a link to a folder outside",
       [](const Path& root, const Path& outside, const Path&) {
         write_file(root / ".vzk" / "runs" / "r" / "state.json", "{}");
         std::filesystem::create_directory_symlink(outside, root / ".vzk" / "runs" / "r" / "out");
       },
       "out", ""},
      {".vzk itself a link to a folder outside",
       [](const Path& root, const Path& outside, const Path&) {
         std::filesystem::create_directory_symlink(outside, root / ".vzk");
       },
       "", ""},
      {".vzk a link to the application home",
       [](const Path& root, const Path&, const Path& home) {
         // The target has to exist before the link is made. Here the record leads to the folder
         // that holds the shelf, so following the link would copy the shelf into itself.
         std::filesystem::create_directories(home / "ui-state");
         std::filesystem::create_directory_symlink(home / "ui-state", root / ".vzk");
       },
       "", ""},
      {"a leftover of an earlier reset that is a link",
       [](const Path& root, const Path& outside, const Path&) {
         std::filesystem::create_directory_symlink(outside, root / ".vzk.reset-1-2");
       },
       "", ""},
      {"a named pipe",
       [](const Path& root, const Path&, const Path&) {
         write_file(root / ".vzk" / "run" / "state.json", "{}");
         // Opening a pipe for reading blocks until a writer appears, so a copy that treated it as
         // a file would hang. The ASSERT leaves only this lambda, not the test.
         ASSERT_EQ(::mkfifo((root / ".vzk" / "run" / "pipe").c_str(), 0600), 0);
       },
       "", "/.vzk/run/pipe (a named pipe)"},
      {".vzk itself a named pipe",
       [](const Path& root, const Path&, const Path&) { ASSERT_EQ(::mkfifo((root / ".vzk").c_str(), 0600), 0); },
       "", "/.vzk (a named pipe)"},
      {"a sparse file of 4 GiB",
       [](const Path& root, const Path&, const Path&) {
         write_file(root / ".vzk" / "run" / "x", "");
         // The file claims 4294967296 bytes with next to no blocks behind them. Writing the holes
         // out would go far past the 1 MiB limit checked below.
         std::filesystem::resize_file(root / ".vzk" / "run" / "x", std::uintmax_t{4} << 30);
       },
       "", ""},
      {"a link loop",
       [](const Path& root, const Path&, const Path&) {
         write_file(root / ".vzk" / "run" / "state.json", "{}");
         // "a" names "b" and "b" names "a", so resolving either one never reaches a file. "up"
         // leads back to its parent folder, and a walk that followed it would go round without
         // end.
         std::filesystem::create_symlink("b", root / ".vzk" / "a");
         std::filesystem::create_symlink("a", root / ".vzk" / "b");
         std::filesystem::create_directory_symlink("..", root / ".vzk" / "run" / "up");
       },
       "up", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    RepoWithOrigin fixture;
    TempDir outside;
    // 2 MiB is chosen above the 1 MiB limit on the home's disk use, so a copied secret would show
    // by its size as well as by its name.
    write_file(outside.path() / "inside" / "secret", std::string(std::size_t{2} << 20, 's'));
    ASSERT_TRUE(exclude_ours(fixture.repo));
    c.make(fixture.repo, outside.path(), home.path());

    ::testing::internal::CaptureStderr();
    const auto reset = reset_worktree(fixture.repo);
    // The captured text is fetched before the first ASSERT. An early return with the capture still
    // open would disturb the next test that captures stderr.
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reset) << reset.error().to_string();
    EXPECT_EQ(records_in_tree(fixture.repo), std::vector<std::string>{});
    // Removing the record must remove the link and not what it points to, so the outside file
    // still has its full size.
    EXPECT_EQ(read_file(outside.path() / "inside" / "secret").size(), std::size_t{2} << 20);
    EXPECT_TRUE(found_under(home.path(), "secret").empty());
    EXPECT_LT(disk_use(home.path()), std::uintmax_t{1} << 20);
    if (!c.kept_link.empty()) {
      const auto links = found_under(home.path() / "ui-state" / "runs", c.kept_link);
      // Exactly one: the link is kept, and kept once. is_symlink below looks at the entry itself
      // and not at its target.
      ASSERT_EQ(links.size(), 1U);
      EXPECT_TRUE(std::filesystem::is_symlink(links.front()));
    }
    if (!c.logged.empty()) {
      EXPECT_NE(logged.find("[reset] "), std::string::npos) << logged;
      // The expected text begins with a slash, so appending it to the repository's path gives the
      // full path of the entry that was left out.
      EXPECT_NE(logged.find(fixture.repo.string() + c.logged), std::string::npos) << logged;
    }
  }
}

// The first half keeps a record that is nothing but a link; the second keeps a real folder holding
// a sparse file on the same shelf.
TEST(ResetWorktree, KeepsTheLinkThatARecordIsAndTheHolesOfItsFiles) {
  testing::TempHome home;
  RepoWithOrigin fixture;
  TempDir outside;
  std::filesystem::create_directory_symlink(outside.path(), fixture.repo / ".vzk");
  ASSERT_TRUE(reset_worktree(fixture.repo));
  const auto shelf = home.path() / "ui-state" / "runs" / "main";
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(shelf)) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1U);
  // The shelf's entry is itself a link with the same target, not a folder filled from it.
  EXPECT_EQ(std::filesystem::read_symlink(kept.front()), outside.path());

  // The first reset removed the link, so this creates a real ".vzk" folder in the repository and
  // writes nothing into the outside one.
  write_file(fixture.repo / ".vzk" / "run" / "x", "head");
  // Four bytes of data are followed by a hole up to 4 GiB. The copy must keep both the apparent
  // size and the bytes at the start.
  std::filesystem::resize_file(fixture.repo / ".vzk" / "run" / "x", std::uintmax_t{4} << 30);
  ASSERT_TRUE(reset_worktree(fixture.repo));
  // The link kept by the first reset is still on the shelf but is not entered, so the one match
  // comes from the second record.
  const auto files = found_under(shelf, "x");
  ASSERT_EQ(files.size(), 1U);
  EXPECT_EQ(std::filesystem::file_size(files.front()), std::uintmax_t{4} << 30);
  std::ifstream in(files.front(), std::ios::binary);
  std::string head(4, '\0');
  in.read(head.data(), 4);
  EXPECT_EQ(head, "head");
}

TEST(ResetWorktree, ResetsMeetingInOneShelfKeepSeparateCompleteRecords) {
  // Two repositories on the same branch name share a shelf.
  testing::TempHome home;
  // Four rounds with two repositories give eight records of 60 files each. With that many files
  // the two copies have a chance to overlap.
  constexpr int rounds = 4;
  constexpr int files = 60;
  RepoWithOrigin first;
  RepoWithOrigin second;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    for (int f = 0; f < files; ++f) {
      // The content names the repository and the round, as in "A0" or "B3", so a file that landed
      // in the other's record is noticed.
      write_file(first.repo / ".vzk" / "run" / std::to_string(f), "A" + std::to_string(round));
      write_file(second.repo / ".vzk" / "run" / std::to_string(f), "B" + std::to_string(round));
    }
    // The barrier lets both threads go only when both have arrived, which makes the two resets
    // meet. It is made anew in each round.
    std::barrier start(2);
    std::expected<void, CoreError> first_reset;
    std::expected<void, CoreError> second_reset;
    {
      // The jthreads join at the end of this block, so both results are written before they are
      // read below. Each thread writes only its own variable.
      std::jthread a([&] {
        start.arrive_and_wait();
        first_reset = reset_worktree(first.repo);
      });
      std::jthread b([&] {
        start.arrive_and_wait();
        second_reset = reset_worktree(second.repo);
      });
    }
    ASSERT_TRUE(first_reset) << first_reset.error().to_string();
    ASSERT_TRUE(second_reset) << second_reset.error().to_string();
  }
  std::vector<std::string> expected;
  for (int round = 0; round < rounds; ++round) {
    for (const char* who : {"A", "B"}) {
      std::vector<std::string> names;
      for (int f = 0; f < files; ++f) names.push_back(std::to_string(f));
      // Names sort as text, "10" before "2", to match the map in kept_records. The first record's
      // line begins "run/0=A0;run/1=A0;run/10=A0;".
      std::sort(names.begin(), names.end());
      std::string line;
      for (const auto& name : names) line += "run/" + name + "=" + who + std::to_string(round) + ";";
      expected.push_back(line);
    }
  }
  std::sort(expected.begin(), expected.end());
  // Equality covers the lot: a missing file, a mixture of A and B, a lost record or an extra
  // folder would change the list.
  EXPECT_EQ(kept_records(home, "main"), expected);
}

TEST(ResetWorktree, ClearsWhatAnInterruptedCopyLeftInItsShelf) {
  testing::TempHome home;
  RepoWithOrigin fixture;
  const auto shelf = home.path() / "ui-state" / "runs" / "main";
  write_file(shelf / "2026-01-02T03-04-05Z" / "state.json", "kept");
  // kept_records does not skip the ".copying-" name, so a leftover would appear as a second entry.
  // The repository has no record of its own, and the reset must clear the shelf all the same.
  write_file(shelf / ".copying-2026-01-02T03-04-06Z-4242-0" / "runs" / "half", "cut short");
  ASSERT_TRUE(reset_worktree(fixture.repo));
  EXPECT_EQ(kept_records(home, "main"), std::vector<std::string>{"state.json=kept;"});
}

TEST(CloneInto, RefusesOccupiedOrCarriedDestinations) {
  RepoWithOrigin fixture;
  const auto occupied = fixture.dir.path() / "occupied";
  // A single hidden, empty file is enough to make the destination count as occupied.
  write_file(occupied / ".hidden", "");
  const auto refused = clone_into(fixture.origin.string(), occupied, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "destinationNotEmpty");

  // Neither "sub" nor "clone" exists yet, so being inside the repository has to be recognised from
  // the path of a folder still to be made.
  const auto inside = fixture.repo / "sub" / "clone";
  const auto carried = clone_into(fixture.origin.string(), inside, {fixture.repo});
  ASSERT_FALSE(carried);
  EXPECT_EQ(carried.error().to_string(), inside.string() + " falls inside " + fixture.repo.string() +
                                         ", which this application already carries; nothing "
                                         "was written.");

  // An existing but empty folder is accepted. It lies beside the carried repository, not inside
  // it, so passing that repository does not refuse it.
  const auto empty = fixture.dir.path() / "empty";
  std::filesystem::create_directories(empty);
  const auto cloned = clone_into(fixture.origin.string(), empty, {fixture.repo});
  ASSERT_TRUE(cloned);
  // The expected says only that the clone was attempted; whether git succeeded is in the outcome,
  // so both are checked.
  EXPECT_TRUE(cloned->success) << cloned->detail;
  EXPECT_TRUE(std::filesystem::exists(empty / "a.txt"));
}

}  // namespace
}  // namespace mq::git::write
