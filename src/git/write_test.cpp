// Tests of the serialized writes against real repositories with a local bare origin.
#include "git/write.h"

#include "git/probes.h"
#include "git/test_repo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

namespace mq::git::write {
namespace {

using namespace std::chrono_literals;
using testing::git_ok;
using testing::read_file;
using testing::RepoWithOrigin;
using testing::write_file;

// Git ends its answers with a line feed, which has to go before they are compared with an id that
// commit returns already trimmed.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The returned id is compared with HEAD as git itself reports it afterwards, so a stale or
// untrimmed id would fail.
TEST(Commit, AnswersTheIdOfTheCommitItMade) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "a.txt", "changed\n");
  ASSERT_TRUE(add(fixture.repo, "a.txt"));
  const auto sha = commit(fixture.repo, "  as typed  ");
  ASSERT_TRUE(sha) << sha.error().to_string();
  EXPECT_EQ(*sha, trimmed(git_ok(fixture.repo, {"rev-parse", "HEAD"})));
  // Passed on untouched; git's own clean-up drops only the trailing blanks.
  EXPECT_EQ(git_ok(fixture.repo, {"log", "-1", "--format=%B"}), "  as typed\n\n");
}

TEST(Commit, BlankMessageIsRefusedBeforeGitRuns) {
  // The root does not exist, so any git run would fail with another error.
  const auto sha = commit("/nonexistent/mq-root", "   ");
  ASSERT_FALSE(sha);
  EXPECT_EQ(sha.error().kind(), "emptyMessage");
  EXPECT_EQ(sha.error().to_string(), "the commit message is empty; nothing was committed");
}

// The fixture starts with nothing staged, so git commit itself fails. Only the prefix is compared
// because the rest is git's own wording.
TEST(Commit, NothingToCommitFailsWithTheStep) {
  RepoWithOrigin fixture;
  const auto sha = commit(fixture.repo, "nothing");
  ASSERT_FALSE(sha);
  EXPECT_TRUE(sha.error().to_string().starts_with("git error: committing: ")) << sha.error().to_string();
}

TEST(OneFileInside, RefusesWhatIsNotOneFile) {
  testing::TempDir dir;
  // This folder is the one entry on disk. The accepted "folder/x.txt" and "*" do not exist, which
  // shows that the check judges the path and leaves a missing file to git.
  std::filesystem::create_directories(dir.path() / "folder");
  struct Case {
    std::string_view name;
    std::string path;
    Folders folders;
    std::string reason;  // empty: accepted
  };
  // Has to match the text in one_file_inside letter for letter, since the whole error message is
  // compared below.
  const std::string every = "'.' is every file in the root, and this gesture takes one";
  const Case cases[] = {
      {"blank", "  ", Folders::allowed, "no file was named"},
      {"dot", ".", Folders::allowed, every},
      {"dot slash", "./", Folders::allowed, every},
      {"folder climbing back to the root", "folder/..", Folders::allowed, every},
      {"climbing out", "../x", Folders::allowed, "it leaves the root"},
      {"climbing out later", "folder/../../x", Folders::allowed, "it leaves the root"},
      {"absolute", "/etc/passwd", Folders::allowed, "it leaves the root"},
      {"folder when refused", "folder", Folders::refused,
       "it is a directory, and discarding one is discarding everything in it"},
      {"folder when allowed", "folder", Folders::allowed, ""},
      {"a file", "folder/x.txt", Folders::refused, ""},
      {"a star is a name", "*", Folders::refused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = one_file_inside(dir.path(), c.path, c.folders);
    if (c.reason.empty()) {
      EXPECT_TRUE(checked);
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), "discardPathOutsideRoot");
    // The path is expected as typed: "folder/../../x" is quoted in full although the check refuses
    // it in its shortened form "../x".
    EXPECT_EQ(checked.error().to_string(), "'" + c.path + "' is not one file inside " +
                                           dir.path().string() + ": " + c.reason +
                                           ". Nothing was touched.");
  }
}

// The tracked file gets three different contents, "a" in HEAD, "staged" in the index and "working"
// on disk, so a restore from the wrong source would show.
TEST(Discard, RestoresTrackedAndRemovesUntracked) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "a.txt", "staged\n");
  git_ok(fixture.repo, {"add", "a.txt"});
  write_file(fixture.repo / "a.txt", "working\n");
  write_file(fixture.repo / "new.txt", "new\n");
  ASSERT_TRUE(discard(fixture.repo, "a.txt"));
  EXPECT_EQ(read_file(fixture.repo / "a.txt"), "a\n");
  // An empty cached diff proves that the index went back to HEAD too, which the file on disk alone
  // cannot show.
  EXPECT_EQ(git_ok(fixture.repo, {"diff", "--cached", "--name-only"}), "");
  ASSERT_TRUE(discard(fixture.repo, "new.txt"));
  EXPECT_FALSE(std::filesystem::exists(fixture.repo / "new.txt"));
}

// Read as a pattern, the star would revert a.txt or delete untracked.txt, so both must survive.
TEST(Discard, StarNamesOnlyAFileCalledStar) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "a.txt", "changed\n");
  write_file(fixture.repo / "untracked.txt", "keep\n");
  // No file is called "*" yet: ls-files finds no match, discard goes on to git clean, and that
  // succeeds without removing anything.
  ASSERT_TRUE(discard(fixture.repo, "*"));
  EXPECT_EQ(read_file(fixture.repo / "a.txt"), "changed\n");
  EXPECT_EQ(read_file(fixture.repo / "untracked.txt"), "keep\n");

  // Now the file exists, so the same call has exactly one thing to remove and its neighbour must
  // still be there.
  write_file(fixture.repo / "*", "star\n");
  ASSERT_TRUE(discard(fixture.repo, "*"));
  EXPECT_FALSE(std::filesystem::exists(fixture.repo / "*"));
  EXPECT_EQ(read_file(fixture.repo / "untracked.txt"), "keep\n");
}

// Unlike git clean, git add fails when a path matches nothing, so the literal star is an error
// here. The empty cached diff shows that neither the changed nor the new file was staged along the
// way.
TEST(Add, StarIsANameNotAPattern) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "a.txt", "changed\n");
  write_file(fixture.repo / "new.txt", "new\n");
  const auto added = add(fixture.repo, "*");
  ASSERT_FALSE(added);
  EXPECT_TRUE(added.error().to_string().starts_with("git error: adding the file: "))
      << added.error().to_string();
  EXPECT_EQ(git_ok(fixture.repo, {"diff", "--cached", "--name-only"}), "");
}

TEST(Unstage, TakesAFolderOutOfTheIndex) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "dir" / "x.txt", "x\n");
  ASSERT_TRUE(add(fixture.repo, "dir/x.txt"));
  // The same folder is refused by discard and accepted by unstage. The refusal comes from
  // one_file_inside before git runs, so the staged file is still there for the next step.
  ASSERT_FALSE(discard(fixture.repo, "dir"));
  ASSERT_TRUE(unstage(fixture.repo, "dir"));
  EXPECT_EQ(git_ok(fixture.repo, {"diff", "--cached", "--name-only"}), "");
  EXPECT_TRUE(std::filesystem::exists(fixture.repo / "dir" / "x.txt"));
}

TEST(Add, PathWithSpacesAndAccents) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / "ñu con espacio.txt", "x\n");
  ASSERT_TRUE(add(fixture.repo, "ñu con espacio.txt"));
  // By default git prints bytes outside ASCII as quoted octal escapes, "ñ" as \303\261. Turning
  // core.quotePath off makes it print the name as it was written.
  EXPECT_EQ(git_ok(fixture.repo, {"-c", "core.quotePath=false", "diff", "--cached", "--name-only"}),
            "ñu con espacio.txt\n");
}

TEST(PushFetch, ReachTheLocalOrigin) {
  RepoWithOrigin fixture;
  const std::string sha = fixture.commit_file("b.txt", "b\n");
  ASSERT_TRUE(push(fixture.repo));
  // Read from the bare origin and not from the local tracking ref, so it proves that the commit
  // arrived.
  EXPECT_EQ(trimmed(git_ok(fixture.origin, {"rev-parse", "main"})), sha);

  testing::TempDir other;
  // A second clone moves origin on by one commit, giving fetch something that the first repository
  // does not have.
  git_ok(other.path(), {"clone", "-q", fixture.origin.string(), "clone"});
  const auto clone = other.path() / "clone";
  git_ok(clone, {"commit", "-q", "--allow-empty", "-m", "from the clone"});
  git_ok(clone, {"push", "-q"});
  ASSERT_TRUE(fetch(fixture.repo));
  EXPECT_EQ(git_ok(fixture.repo, {"rev-parse", "origin/main"}), git_ok(clone, {"rev-parse", "HEAD"}));
}

TEST(PushFetch, RejectedPushNamesTheStep) {
  RepoWithOrigin fixture;
  testing::TempDir other;
  git_ok(other.path(), {"clone", "-q", fixture.origin.string(), "clone"});
  // This commit reaches origin first. The local one made below starts from the older tip, so the
  // two histories part and git rejects the push as not a fast-forward.
  git_ok(other.path() / "clone", {"commit", "-q", "--allow-empty", "-m", "elsewhere"});
  git_ok(other.path() / "clone", {"push", "-q"});
  fixture.commit_file("b.txt", "b\n");
  const auto pushed = push(fixture.repo);
  ASSERT_FALSE(pushed);
  EXPECT_TRUE(pushed.error().to_string().starts_with("git error: pushing: ")) << pushed.error().to_string();
}

TEST(PushFetch, PushGoesWhereTheBranchTracksElseSetsOrigin) {
  // remote_after is the branch's configured remote once the push is done. The last two fields name
  // the bare repository that must hold the branch and the one that must not.
  struct Case {
    std::string_view name;
    bool tracks_mirror;
    std::string_view remote_after;
    std::string_view lands_in;
    std::string_view missing_from;
  };
  const Case cases[] = {
      {"a new branch without an upstream", false, "origin", "origin.git", "mirror.git"},
      {"a branch tracking another remote", true, "mirror", "mirror.git", "origin.git"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepoWithOrigin fixture;
    const auto mirror = fixture.dir.path() / "mirror.git";
    git_ok(fixture.dir.path(), {"init", "-q", "--bare", mirror.string()});
    git_ok(fixture.repo, {"remote", "add", "mirror", mirror.string()});
    git_ok(fixture.repo, {"switch", "-q", "-c", "lane/t1"});
    // Setting the upstream writes branch.lane/t1.remote, the first key wants_origin_upstream asks
    // for, so the push under test stays plain and follows it to the mirror.
    if (c.tracks_mirror) git_ok(fixture.repo, {"push", "-q", "--set-upstream", "mirror", "lane/t1"});
    // Made after the setup push, so the mirror still holds the older commit and finding this id
    // there can only come from the push under test.
    const std::string sha = fixture.commit_file("b.txt", "b\n");
    const auto pushed = push(fixture.repo);
    ASSERT_TRUE(pushed) << pushed.error().to_string();
    EXPECT_EQ(trimmed(git_ok(fixture.repo, {"config", "branch.lane/t1.remote"})), c.remote_after);
    EXPECT_EQ(trimmed(git_ok(fixture.dir.path() / std::string(c.lands_in), {"rev-parse", "lane/t1"})), sha);
    // branch --list succeeds with empty output for a branch that is not there, whereas rev-parse
    // would fail and trip git_ok.
    EXPECT_EQ(git_ok(fixture.dir.path() / std::string(c.missing_from), {"branch", "--list", "lane/t1"}), "");
  }
}

// Without a remote named origin there is nowhere to set the upstream: git's own refusal is the
// answer, not a made-up origin.
TEST(PushFetch, WithoutOriginGitsOwnMessageReportsTheFailure) {
  RepoWithOrigin fixture;
  // After the rename no remote is called origin and the new branch has no upstream, so
  // wants_origin_upstream runs through to its last answer, false, and the plain push is left to
  // git.
  git_ok(fixture.repo, {"remote", "rename", "origin", "upstream"});
  git_ok(fixture.repo, {"switch", "-q", "-c", "lane/t1"});
  const auto pushed = push(fixture.repo);
  ASSERT_FALSE(pushed);
  const std::string message = pushed.error().to_string();
  EXPECT_TRUE(message.starts_with("git error: pushing: ")) << message;
  EXPECT_EQ(message.find("'origin'"), std::string::npos) << message;
}

TEST(PushFetch, ADetachedHeadGetsThePlainPush) {
  RepoWithOrigin fixture;
  // With no branch checked out, push skips push_branch_held and runs the plain command, which git
  // refuses.
  git_ok(fixture.repo, {"checkout", "-q", "--detach"});
  const auto pushed = push(fixture.repo);
  ASSERT_FALSE(pushed);
  EXPECT_TRUE(pushed.error().to_string().starts_with("git error: pushing: ")) << pushed.error().to_string();
  // The full list of refs in origin is compared, so a stray branch, for instance one called HEAD,
  // would be noticed.
  EXPECT_EQ(git_ok(fixture.origin, {"for-each-ref", "--format=%(refname)"}), "refs/heads/main\n");
}

TEST(PushHeld, SetsTheUpstreamOfANewBranch) {
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"switch", "-q", "-c", "topic"});
  // push_held needs a turn its caller already holds, so the test takes one through holding as a
  // chained flow would.
  const auto pushed = holding(fixture.repo, [](const Held& held) { return push_held(held, "topic"); });
  ASSERT_TRUE(pushed) << pushed.error().to_string();
  EXPECT_EQ(worktree::upstream_names_this_branch(fixture.repo, "topic"), true);
}

TEST(Turns, WritesOnOneFolderRunOneAfterAnother) {
  // The folder does not exist and need not, because the work below touches no files: the test is
  // about how turns are handed out by path.
  const std::filesystem::path root = "/mq-test/turns/a";
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  auto work = [&](const Held&) {
    const int now = ++inside;
    most = std::max(most.load(), now);
    // Holds the turn long enough for the other thread to arrive. If it were let in, inside would
    // reach 2 and most would record it.
    std::this_thread::sleep_for(30ms);
    --inside;
    return 0;
  };
  std::thread first([&] { (void)holding(root, work); });
  // A doubled slash, a "." and a trailing slash spell the same folder, so this thread has to wait
  // for the same turn as the first.
  std::thread second([&] { (void)holding("/mq-test//turns/./a/", work); });
  first.join();
  second.join();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(turn_for(root), turn_for("/mq-test/turns/a/"));
  // Another folder has a turn of its own, so writes there do not wait for this one.
  EXPECT_NE(turn_for(root), turn_for("/mq-test/turns/b"));
}

TEST(Exclude, AppendsLinesAndCreatesTheIgnoreFile) {
  RepoWithOrigin fixture;
  ASSERT_TRUE(exclude(fixture.repo, "build/", ExcludeScope::repository));
  // The same line a second time is appended again: exclude does not look for duplicates. Leaving
  // out what is already ignored is the work of exclude_ours.
  ASSERT_TRUE(exclude(fixture.repo, "build/", ExcludeScope::repository));
  EXPECT_EQ(read_file(fixture.repo / ".gitignore"), "build/\nbuild/\n");

  const auto local = fixture.repo / ".git" / "info" / "exclude";
  std::filesystem::remove(local);
  // The last line has no line feed, so one must be added before the new entry. Otherwise the two
  // would join into "no line feedx" and neither would be ignored.
  write_file(local, "no line feed");
  ASSERT_TRUE(exclude(fixture.repo, "x", ExcludeScope::local));
  EXPECT_EQ(read_file(local), "no line feed\nx\n");
}

TEST(Exclude, LeavesAFileThatIsNotTextAlone) {
  RepoWithOrigin fixture;
  // The length of 8 is given because the text holds a NUL, where a plain literal would end after
  // "bin". The last byte, 0xff, cannot occur in UTF-8.
  write_file(fixture.repo / ".gitignore", std::string("bin\0ary\xff", 8));
  ASSERT_FALSE(exclude(fixture.repo, "x", ExcludeScope::repository));
  // A refusal must leave the bytes as they were, so the file is compared whole.
  EXPECT_EQ(read_file(fixture.repo / ".gitignore"), std::string("bin\0ary\xff", 8));
}

TEST(ExcludeOurs, MarksEachFolderOnceOnly) {
  RepoWithOrigin fixture;
  const auto local = fixture.repo / ".git" / "info" / "exclude";
  // Git's template can put comment lines in this file. Starting without it lets the whole content
  // be compared.
  std::filesystem::remove(local);
  ASSERT_TRUE(exclude_ours(fixture.repo));
  const std::string marked = "/.vzk/\n/.agent/\n/.worktrees/\n/.vzk.reset-*\n/.vzk.deleting-*\n";
  EXPECT_EQ(read_file(local), marked);
  // By now git ignores these names already, so the second call has nothing to add and the file
  // stays the same.
  ASSERT_TRUE(exclude_ours(fixture.repo));
  EXPECT_EQ(read_file(local), marked);
}

TEST(ExcludeOurs, OnlyTheTopFoldersAreHidden) {
  // A project's own folder of the same name further down is the user's work: it must still show
  // as a change (and be staged by "add -A"), which an unanchored line would prevent.
  RepoWithOrigin fixture;
  ASSERT_TRUE(exclude_ours(fixture.repo));
  write_file(fixture.repo / ".vzk" / "run.json", "{}");
  write_file(fixture.repo / ".agent" / "note", "x");
  write_file(fixture.repo / "docs" / ".agent" / "notes.md", "mine");
  write_file(fixture.repo / "pkg" / ".vzk" / "data", "mine");
  // What a reset cut short leaves beside ".vzk": a retired record, one being deleted, and a record
  // that was a file when it was retired.
  write_file(fixture.repo / ".vzk.reset-12-34" / "runs" / "r" / "state.json", "{}");
  write_file(fixture.repo / ".vzk.deleting-12-34-0" / "events.log", "half");
  // The record lines in the exclude file have no trailing slash, unlike "/.vzk/", so they cover a
  // plain file as well as a folder.
  write_file(fixture.repo / ".vzk.reset-56-78", "a file");
  write_file(fixture.repo / "pkg" / ".vzk.reset-1-2" / "data", "mine");
  EXPECT_EQ(git_ok(fixture.repo, {"status", "--porcelain", "--untracked-files=all"}),
            "?? docs/.agent/notes.md\n?? pkg/.vzk.reset-1-2/data\n?? pkg/.vzk/data\n");
  git_ok(fixture.repo, {"add", "-A"});
  EXPECT_EQ(git_ok(fixture.repo, {"diff", "--cached", "--name-only"}),
            "docs/.agent/notes.md\npkg/.vzk.reset-1-2/data\npkg/.vzk/data\n");
}

TEST(DirtyBeyondOurs, LeavesOutTheProgramsOwnFoldersAtTheTop) {
  struct Case {
    std::string_view name;
    std::filesystem::path file;
    // The status lines expected to remain; an empty list means that the file belongs to the
    // program and is left out.
    std::vector<std::string> dirty;
  };
  const Case cases[] = {
      {"agent folder", ".agent/note", {}},
      {"run record", ".vzk/run.json", {}},
      {"record set aside by a reset", ".vzk.reset-1-2/run.json", {}},
      {"a like-named folder deeper down", "docs/.vzk.reset-1-2/x", {"?? docs/"}},
      {"a name that only begins like the record", ".vzkx/x", {"?? .vzkx/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // exclude_ours is not called here, so git does report these folders and the filter in
    // dirty_beyond_ours alone has to remove them.
    RepoWithOrigin fixture;
    write_file(fixture.repo / c.file, "x");
    const auto dirty = dirty_beyond_ours(fixture.repo);
    ASSERT_TRUE(dirty);
    EXPECT_EQ(*dirty, c.dirty);
  }
}

TEST(DirtyBeyondOurs, IgnoresTheAgentFolder) {
  RepoWithOrigin fixture;
  write_file(fixture.repo / ".agent" / "note", "x");
  const auto dirty = dirty_beyond_ours(fixture.repo);
  ASSERT_TRUE(dirty);
  EXPECT_TRUE(dirty->empty());
  // A change to a tracked file must still come through beside the hidden folder. The expected line
  // begins with a blank because the change is not staged, and that column has to be kept.
  write_file(fixture.repo / "a.txt", "changed\n");
  EXPECT_EQ(*dirty_beyond_ours(fixture.repo), (std::vector<std::string>{" M a.txt"}));
}

}  // namespace
}  // namespace mq::git::write
