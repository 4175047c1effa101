// Tests of the git part of the governance refresh on a linked worktree of a repository with a
// bare origin, as a thread's governance worktree is.
#include "thread_governance/refresh.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mq::governance {
namespace {

using git::testing::git_ok;
using git::testing::read_file;
using git::testing::RepoWithOrigin;
using git::testing::write_file;

std::string trunk() { return "main"; }

// Sets up a linked worktree on lane/t1, as the refresh refuses a main checkout, and a second clone
// that pushes to the same origin. The worktree's repository therefore learns of new commits only
// by fetching.
class GovernanceTree : public ::testing::Test {
 protected:
  GovernanceTree() {
    git_ok(fixture.repo, {"worktree", "add", "-q", "-b", "lane/t1", tree.string(), "main"});
    git_ok(fixture.dir.path(), {"clone", "-q", fixture.origin.string(), elsewhere.string()});
  }

  // A commit that reaches origin/main from another clone.
  void commit_on_origin(const std::string& name, const std::string& content) {
    write_file(elsewhere / name, content);
    git_ok(elsewhere, {"add", "--", name});
    git_ok(elsewhere, {"commit", "-q", "-m", "news"});
    git_ok(elsewhere, {"push", "-q", "origin", "HEAD:main"});
  }

  std::string head() { return git_ok(tree, {"rev-parse", "HEAD"}); }

  // Must stay ahead of the two paths below, whose initialisers read it; members are initialised in
  // the order they are declared.
  RepoWithOrigin fixture;
  std::filesystem::path tree = fixture.dir.path() / "governance";
  std::filesystem::path elsewhere = fixture.dir.path() / "elsewhere";
};

TEST_F(GovernanceTree, OnlyTheTopLevelWorkReportsDoNotCountAsChanges) {
  // The cases share one worktree and run in order, so commits and merges from one case are still
  // there in the next.
  struct Case {
    std::string_view name;
    bool reports_committed_before;
    std::vector<std::string> written;
    std::vector<std::string> refused;  // empty: the refresh merges
  };
  // In the fourth case git lists the untracked folder as a whole, so the refusal names docs/ and
  // not the report inside it.
  const Case cases[] = {
      {"a report in a new reports folder", false, {"work-reports/k1.json"}, {}},
      {"a file named like the folder", false, {"work-reports"}, {"work-reports"}},
      {"a report and a scratch file", false, {"work-reports/k3.json", "scratch.txt"}, {"scratch.txt"}},
      {"a reports folder deeper down", false, {"docs/work-reports/k4.json"}, {"docs/"}},
      {"a report beside committed ones", true, {"work-reports/k2.json"}, {}},
  };
  int news = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears untracked files left by the case before. Without it, the plain file work-reports from
    // the second case would stop the third from creating a folder of that name.
    git_ok(tree, {"clean", "-fdq"});
    if (c.reports_committed_before) {
      write_file(tree / "work-reports" / "old.json", "{}\n");
      git_ok(tree, {"add", "--", "work-reports/old.json"});
      git_ok(tree, {"commit", "-q", "-m", "reports"});
    }
    for (const auto& file : c.written) write_file(tree / file, "{}\n");
    // A new file name each time gives every case something to merge. Cases two to four are
    // refused, so the fifth brings in news-2 to news-5 together, on a branch that also has a
    // commit of its own.
    commit_on_origin("news-" + std::to_string(++news) + ".md", "news\n");
    const std::string before = head();
    const auto refreshed = governance_refresh_in(tree, trunk);
    if (c.refused.empty()) {
      ASSERT_TRUE(refreshed) << refreshed.error().to_string();
      EXPECT_TRUE(*refreshed);
      for (const auto& file : c.written) EXPECT_EQ(read_file(tree / file), "{}\n") << file;
      continue;
    }
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().kind(), "governanceRefreshDirty");
    EXPECT_EQ(refreshed.error().data()["paths"], nlohmann::json(c.refused));
    EXPECT_EQ(head(), before);
  }
}

TEST_F(GovernanceTree, AReportTheTrunkAlsoBringsIsNeverOverwritten) {
  // The report stays untracked and so passes the check for uncommitted changes. The refusal has to
  // come from the merge, where git will not overwrite an untracked file.
  write_file(tree / "work-reports" / "k1.json", "ours\n");
  commit_on_origin("work-reports/k1.json", "theirs\n");
  const std::string before = head();
  const auto refreshed = governance_refresh_in(tree, trunk);
  ASSERT_FALSE(refreshed);
  // Any other kind shows that the refusal came from a later step than the check for uncommitted
  // changes.
  EXPECT_NE(refreshed.error().kind(), "governanceRefreshDirty");
  EXPECT_EQ(read_file(tree / "work-reports" / "k1.json"), "ours\n");
  EXPECT_EQ(head(), before);
}

}  // namespace
}  // namespace mq::governance
