// Tests of diffs, the log and the branch list: parsers as tables, then real repositories.
#include "git/diff.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

namespace mq::git::diff {
namespace {

using testing::git_ok;
using testing::RepoWithOrigin;
using testing::write_file;

TEST(Bounded, CutsAfterTheLastNewlineWithinTheLimit) {
  // Exactly diff_limit bytes must pass unchanged, which pins the limit as inclusive.
  const std::string exact(diff_limit, 'x');
  EXPECT_EQ(bounded(exact), exact);

  std::string over(diff_limit + 1, 'x');
  // The newline at index 10 keeps ten "x" and itself, 11 bytes, out of 1048576 + 1.
  over[10] = '\n';
  EXPECT_EQ(bounded(over), std::string(10, 'x') + "\n" +
                               "\\ diff truncated by morvaquentis: showing the first 11 of 1048577 bytes\n");

  // With no newline to cut after, only the note remains; the total is 1048576 + 5 = 1048581.
  const std::string no_newline(diff_limit + 5, 'x');
  EXPECT_EQ(bounded(no_newline),
            "\\ diff truncated by morvaquentis: showing the first 0 of 1048581 bytes\n");

  std::string newline_at_limit(3'000'000, 'x');
  // This is the last index the search covers, so all 1048576 bytes are kept. An off-by-one in the
  // search would find no newline and keep none.
  newline_at_limit[diff_limit - 1] = '\n';
  EXPECT_EQ(bounded(newline_at_limit).size(),
            diff_limit + std::string_view("\\ diff truncated by morvaquentis: showing the first "
                                          "1048576 of 3000000 bytes\n").size());
}

TEST(ParseRefs, KeepsRefsAsGitWritesThemExceptHeadArrow) {
  struct Case {
    std::string_view name;
    std::string field;
    std::vector<std::string> refs;
  };
  // The detached case shows that a plain "HEAD" survives, since only the arrow form is stripped.
  const Case cases[] = {
      {"branch, remote and tag", "HEAD -> main, origin/main, tag: stable",
       {"main", "origin/main", "tag: stable"}},
      {"detached at a tag", "HEAD, tag: stable", {"HEAD", "tag: stable"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_refs(c.field), c.refs);
  }
}

TEST(ParseLog, ReadsRecordsAndSkipsMalformedOnes) {
  // The literals are split after \x1f because a hex escape swallows following hex digits, such as
  // the "A" of "Ann". Each NUL is added as a char, since a C string would end there. The third
  // record has eight fields because its summary holds a separator, and the last one is blank.
  const std::string output = std::string() +
      "aaa\x1f\x1f" "HEAD -> main\x1f" "first\x1f" "Ann\x1f" "2024-01-02T03:04:05+01:00\x1f" "body line\n\n\n" +
      '\0' + "bbb\x1f" "p1 p2\x1f\x1f" "merge\x1f" "Bob\x1f" "2024-01-03T00:00:00+00:00\x1f" + '\0' +
      "ccc\x1f\x1f\x1f" "sub\x1f" "ject\x1f" "Cy\x1f" "date\x1f" "body" + '\0' + "  \n";
  const std::vector<Commit> commits = parse_log(output);
  // Only "aaa" and "bbb" remain: "ccc" is malformed and the blank tail is skipped.
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0], (Commit{.sha = "aaa", .summary = "first", .author = "Ann",
                                .date = "2024-01-02T03:04:05+01:00", .parents = {},
                                .refs = {"main"}, .body = "body line"}));
  EXPECT_EQ(commits[1].parents, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(commits[1].body, "");
}

TEST(ParseBranches, ListsLocalAndRemoteWithoutSymbolicRefs) {
  // The "main" line ends in \r\n, leaving at most a carriage return as its second field, which
  // must not pass for a symbolic target. origin/HEAD has a real target and is left out, and the
  // tag matches neither prefix.
  const std::string output =
      "refs/heads/feature/x\x1f\nrefs/heads/main\x1f\r\n"
      "refs/remotes/origin/HEAD\x1frefs/remotes/origin/main\n"
      "refs/remotes/origin/main\x1f\nrefs/tags/v1\x1f\n";
  const BranchList branches = parse_branches(output);
  EXPECT_EQ(branches.local, (std::vector<std::string>{"feature/x", "main"}));
  EXPECT_EQ(branches.remote, (std::vector<std::string>{"origin/main"}));
}

TEST(PageSize, StaysBetweenOneAndFiveHundred) {
  EXPECT_EQ(page_size(0), 1u);
  EXPECT_EQ(page_size(500), 500u);
  EXPECT_EQ(page_size(10'000), 500u);
}

TEST(CommitDiff, RefusesWhatIsNotACommitIdBeforeRunningGit) {
  // The root does not exist: were git run, the error would name the step instead.
  const std::filesystem::path nowhere = "/nonexistent/mq-root";
  // One value for each way to fail: three digits is too short, 41 is too long, and "abcdeg" has a
  // letter outside a to f.
  for (const std::string& sha : std::vector<std::string>{"abc", std::string(41, 'a'), "abcdeg"}) {
    SCOPED_TRACE(sha);
    const auto diff = commit_diff(nowhere, sha);
    ASSERT_FALSE(diff);
    EXPECT_EQ(diff.error().to_string(), "git error: '" + sha + "' is not a commit id");
  }
  // Four upper-case digits are the shortest accepted id. The error now names the step, which
  // proves the check let it through and git was attempted.
  const auto accepted = commit_diff(nowhere, "ABCD");
  ASSERT_FALSE(accepted);
  EXPECT_TRUE(accepted.error().to_string().starts_with("git error: reading the commit: "));
}

TEST(Log, ReadsHistoryWithParentsAndRefs) {
  RepoWithOrigin fixture;
  const std::string second = fixture.commit_file("b.txt", "b\n", "second\n\nthe body\n\n");
  const auto page = log(fixture.repo, 100, std::nullopt);
  ASSERT_TRUE(page) << page.error().to_string();
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[0].sha, second);
  EXPECT_EQ((*page)[0].summary, "second");
  EXPECT_EQ((*page)[0].body, "the body");
  // The new commit exists only locally, so main has moved to it while origin/main stays on the
  // first commit, as checked below.
  EXPECT_EQ((*page)[0].refs, (std::vector<std::string>{"main"}));
  EXPECT_EQ((*page)[0].parents, (std::vector<std::string>{(*page)[1].sha}));
  EXPECT_TRUE((*page)[1].parents.empty());
  EXPECT_EQ((*page)[1].refs, (std::vector<std::string>{"origin/main"}));

  // A limit of 0 is raised to 1, so one of the two commits comes back.
  const auto one = log(fixture.repo, 0, std::nullopt);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->size(), 1u);
}

TEST(Log, RevBeginningWithDashIsARevisionNotAnOption) {
  RepoWithOrigin fixture;
  // Taken as an option, "--all" would list the history and succeed. Failure shows that git looked
  // for a revision of that name.
  const auto page = log(fixture.repo, 10, "--all");
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().to_string().starts_with("git error: reading the history: "))
      << page.error().to_string();
}

TEST(DiffFile, ShowsStagedAndUnstagedPatches) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "a.txt", "staged\n");
  git_ok(fixture.repo, {"add", "a.txt"});
  // The index now holds "staged" and the working tree "working", so the two patches differ and
  // mixing up the comparisons would fail the checks below.
  write_file(fixture.repo / "a.txt", "working\n");
  const auto staged = diff_file(fixture.repo, "a.txt", true);
  const auto unstaged = diff_file(fixture.repo, "a.txt", false);
  ASSERT_TRUE(staged && unstaged);
  EXPECT_NE(staged->find("+staged"), std::string::npos);
  EXPECT_NE(unstaged->find("+working"), std::string::npos);
  // git diff ignores untracked files, so the answer is an empty patch and not an error.
  EXPECT_EQ(*diff_file(fixture.repo, "untracked.txt", false), "");
}

TEST(DiffFile, PathIsLiteralNotAPattern) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "a.txt", "changed\n");
  // Read as a pattern, "*.txt" would match the changed a.txt and return its patch; the empty
  // result shows it was taken as a literal name.
  const auto diff = diff_file(fixture.repo, "*.txt", false);
  ASSERT_TRUE(diff) << diff.error().to_string();
  EXPECT_EQ(*diff, "");
}

TEST(Branches, ListsLocalAndRemoteTracking) {
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"branch", "feature/x"});
  // This creates the symbolic refs/remotes/origin/HEAD, so the test covers leaving it out with
  // real git output.
  git_ok(fixture.repo, {"remote", "set-head", "origin", "main"});
  // The qualifier is needed because the variable being declared already hides the function of the
  // same name.
  const auto branches = diff::branches(fixture.repo);
  ASSERT_TRUE(branches);
  EXPECT_EQ(branches->local, (std::vector<std::string>{"feature/x", "main"}));
  EXPECT_EQ(branches->remote, (std::vector<std::string>{"origin/main"}));
}

TEST(Staged, AnswersByExitCode) {
  RepoWithOrigin fixture;
  // Comparing the expected value with a bool also demands success, since an error equals neither
  // true nor false.
  EXPECT_EQ(staged(fixture.repo), false);
  write_file(fixture.repo / "a.txt", "x\n");
  git_ok(fixture.repo, {"add", "a.txt"});
  EXPECT_EQ(staged(fixture.repo), true);
  // Outside a repository this command ends with git's usage-error code 129, which must surface as
  // an error and not as "something is staged".
  testing::TempDir not_repo;
  const auto failed = staged(not_repo.path());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().to_string().starts_with("git error: checking the index exited 129: "))
      << failed.error().to_string();
}

}  // namespace
}  // namespace mq::git::diff
