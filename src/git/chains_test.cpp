// Tests of the composite chains and the gh gestures, with real git and the gh stand-in.
#include "git/chains.h"

#include "git/probes.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "git/write.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

namespace mq::git::write {
namespace {

using testing::git_ok;
using testing::read_file;
using testing::RepoWithOrigin;
using testing::TempDir;
using testing::write_file;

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

std::vector<std::string> without_output(const std::vector<ChainEvent>& events) {
  std::vector<std::string> out;
  for (const auto& event : events) {
    if (event.kind != ChainEvent::Kind::output) out.push_back(describe(event));
  }
  return out;
}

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
  EXPECT_EQ(without_output(events),
            (std::vector<std::string>{"started stage: git add -A", "ended stage 0",
                                      "started commit: git commit -m add t", "ended commit 0",
                                      "started push: git push --set-upstream origin topic",
                                      "ended push 0"}));
  EXPECT_EQ(git_ok(fixture.origin, {"rev-parse", "topic"}), git_ok(fixture.repo, {"rev-parse", "HEAD"}));
}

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
  EXPECT_FALSE(outcome->commit);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().exit_code, 1);
}

// Puts the gh stand-in first on PATH and logs its calls to a file, for one test.
class GhStandIn {
 public:
  explicit GhStandIn(const std::filesystem::path& log) : m_log(log) {
    const char* path = std::getenv("PATH");
    m_saved_path = path ? path : "";
    const std::string standins = std::string(MQ_SOURCE_DIR) + "/tests/standins";
    ::setenv("PATH", (standins + ":" + m_saved_path).c_str(), 1);
    ::setenv("MQ_GH_LOG", log.c_str(), 1);
    ::setenv("GIT_ASKPASS", "/bin/false", 1);
  }
  ~GhStandIn() {
    ::setenv("PATH", m_saved_path.c_str(), 1);
    ::unsetenv("MQ_GH_LOG");
    ::unsetenv("MQ_GH_MODE");
    ::unsetenv("GIT_ASKPASS");
  }
  void mode(const char* mode) { ::setenv("MQ_GH_MODE", mode, 1); }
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
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["argv"], nlohmann::json({"pr", "create", "--fill"}));
  EXPECT_EQ(calls[0]["cwd"], fixture.repo.string());
  const auto& env = calls[0]["env"];
  EXPECT_EQ(env["GH_PROMPT_DISABLED"], "1");
  EXPECT_EQ(env["GH_NO_UPDATE_NOTIFIER"], "1");
  EXPECT_EQ(env["GIT_TERMINAL_PROMPT"], "0");
  EXPECT_EQ(env["GCM_INTERACTIVE"], "never");
  EXPECT_FALSE(env.contains("GIT_ASKPASS"));
}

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

  const auto blank = publish_and_propose(fixture.repo, "dev", "main", Proposal{" ", "body"});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().kind(), "proposalTitleEmpty");
  EXPECT_TRUE(gh.calls().empty());

  const auto filled = publish_and_propose(fixture.repo, "dev", std::nullopt, std::nullopt);
  ASSERT_TRUE(filled) << filled.error().to_string();
  EXPECT_EQ(*filled, "https://github.com/example/repo/pull/1");
  EXPECT_EQ(worktree::upstream_names_this_branch(fixture.repo, "dev"), true);

  ASSERT_TRUE(publish_and_propose(fixture.repo, "dev", "main", Proposal{"Title", ""}));
  const auto calls = gh.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["argv"], nlohmann::json({"pr", "create", "--head", "dev", "--fill"}));
  EXPECT_EQ(calls[1]["argv"], nlohmann::json({"pr", "create", "--base", "main", "--head", "dev",
                                              "--title", "Title", "--body", ""}));
}

TEST(MergeIntoDevelopment, RefusesADetachedHead) {
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"switch", "-q", "--detach"});
  const auto merged = merge_into_development(fixture.repo, "dev", "task");
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().to_string(), "the task's branch was not merged into 'dev': " +
                                        fixture.repo.string() +
                                        " has a detached HEAD. Nothing was touched.");
}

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
  EXPECT_TRUE(git_ok(fixture.repo, {"status", "--porcelain"}).empty());
}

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
  EXPECT_EQ(refresh_governance(fixture.repo), false);
  TempDir other;
  git_ok(other.path(), {"clone", "-q", fixture.origin.string(), "clone"});
  git_ok(other.path() / "clone", {"commit", "-q", "--allow-empty", "-m", "new"});
  git_ok(other.path() / "clone", {"push", "-q"});
  EXPECT_EQ(refresh_governance(fixture.repo), true);
}

// What a reset kept in the application home for a branch: per record folder, its files with
// their content ("name=content;" in name order).
std::vector<std::string> kept_records(const testing::TempHome& home, const std::string& branch) {
  std::vector<std::string> out;
  const auto shelf = home.path() / "ui-state" / "runs" / branch;
  if (!std::filesystem::is_directory(shelf)) return out;
  for (const auto& record : std::filesystem::directory_iterator(shelf)) {
    std::map<std::string, std::string> files;
    for (const auto& file : std::filesystem::recursive_directory_iterator(record.path())) {
      if (file.is_regular_file()) {
        files[file.path().lexically_relative(record.path()).string()] = read_file(file.path());
      }
    }
    std::string line;
    for (const auto& [name, content] : files) line += name + "=" + content + ";";
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The worktree's entries that a reset retires.
std::vector<std::string> records_in_tree(const std::filesystem::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name == ".vzk" || name.starts_with(".vzk.reset-")) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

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
  EXPECT_EQ(kept_records(home, "main"), (std::vector<std::string>{"old.json=before;", "runs/r/state.json=now;"}));
}

TEST(ResetWorktree, RecordsOfOneSecondAreKeptApartAndNothingShowsAfterwards) {
  // No exclude lines here: git would list whatever of the program's a reset left in the tree.
  testing::TempHome home;
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"switch", "-q", "-c", "lane/t1"});
  write_file(fixture.repo / ".vzk" / "run.json", "first");
  ASSERT_TRUE(reset_worktree(fixture.repo));
  write_file(fixture.repo / ".vzk" / "run.json", "second");
  const auto again = reset_worktree(fixture.repo);
  ASSERT_TRUE(again) << again.error().to_string();
  EXPECT_EQ(git_ok(fixture.repo, {"status", "--porcelain", "--untracked-files=all"}), "");
  EXPECT_EQ(kept_records(home, "lane/t1"), (std::vector<std::string>{"run.json=first;", "run.json=second;"}));
}

TEST(ResetWorktree, ARecordThatCannotBeKeptStaysWhereItIs) {
  testing::TempHome home;
  RepoWithOrigin fixture;
  write_file(fixture.repo / ".vzk" / "run.json", "now");
  write_file(fixture.repo / ".vzk.reset-1-2" / "old.json", "before");
  write_file(home.path() / "ui-state", "a file where the application home should be");
  const auto refused = reset_worktree(fixture.repo);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "worktreeResetIncomplete");
  EXPECT_NE(refused.error().to_string().find(".vzk.reset-1-2 could not be kept"), std::string::npos)
      << refused.error().to_string();
  EXPECT_EQ(records_in_tree(fixture.repo), (std::vector<std::string>{".vzk", ".vzk.reset-1-2"}));
  EXPECT_EQ(read_file(fixture.repo / ".vzk" / "run.json"), "now");

  std::filesystem::remove(home.path() / "ui-state");
  const auto finished = reset_worktree(fixture.repo);
  ASSERT_TRUE(finished) << finished.error().to_string();
  EXPECT_EQ(records_in_tree(fixture.repo), std::vector<std::string>{});
  EXPECT_EQ(kept_records(home, "main"), (std::vector<std::string>{"old.json=before;", "run.json=now;"}));
}

TEST(CloneInto, RefusesOccupiedOrCarriedDestinations) {
  RepoWithOrigin fixture;
  const auto occupied = fixture.dir.path() / "occupied";
  write_file(occupied / ".hidden", "");
  const auto refused = clone_into(fixture.origin.string(), occupied, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), "destinationNotEmpty");

  const auto inside = fixture.repo / "sub" / "clone";
  const auto carried = clone_into(fixture.origin.string(), inside, {fixture.repo});
  ASSERT_FALSE(carried);
  EXPECT_EQ(carried.error().to_string(), inside.string() + " falls inside " + fixture.repo.string() +
                                         ", which this application already carries; nothing "
                                         "was written.");

  const auto empty = fixture.dir.path() / "empty";
  std::filesystem::create_directories(empty);
  const auto cloned = clone_into(fixture.origin.string(), empty, {fixture.repo});
  ASSERT_TRUE(cloned);
  EXPECT_TRUE(cloned->success) << cloned->detail;
  EXPECT_TRUE(std::filesystem::exists(empty / "a.txt"));
}

}  // namespace
}  // namespace mq::git::write
