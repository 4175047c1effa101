// Black-box tests of the git commands through the dispatcher, on real repositories with a local
// bare origin: request in, answer out, then what git says about the repository.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "git/test_repo.h"
#include "lib/testing/headless_app.h"
#include "threads/registry.h"

namespace mq::commands {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using git::testing::git_ok;
using git::testing::read_file;
using git::testing::RepoWithOrigin;
using git::testing::write_file;

// Strips the line break git puts after an id, along with trailing spaces. Testing for empty first
// keeps back() from being called on an empty string.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Every `{key}` of `text` replaced by its value.
std::string fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  // Pairs are applied in order over the growing text, so a value put in by an earlier pair is
  // searched again by the later ones. A key without a pair stays as it is, which lets call fill in
  // {R} afterwards.
  for (const auto& [key, value] : values) {
    const std::string mark = "{" + key + "}";
    // The search goes on behind the inserted value, so a value that contains its own mark does not
    // loop forever.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

// Commit dates are fixed so that the log's answer is exact.
struct FixedDates {
  // Git reads both variables from the environment its process inherits, so commits made by the
  // test helpers and those made by git_commit get the same date.
  FixedDates() {
    ::setenv("GIT_AUTHOR_DATE", "2026-01-02T03:04:05+00:00", 1);
    ::setenv("GIT_COMMITTER_DATE", "2026-01-02T03:04:05+00:00", 1);
  }
  ~FixedDates() {
    ::unsetenv("GIT_AUTHOR_DATE");
    ::unsetenv("GIT_COMMITTER_DATE");
  }
};

// Each test has a fresh repository with a local bare origin and an app to send requests to.
// Expected answers are written with marks such as {R}, because the temporary path and the commit
// ids are known only at run time.
class GitCommands : public ::testing::Test {
 protected:
  // Fills {R} in the arguments only; the answer comes back with real paths, so the expected text
  // has to be filled by the test.
  std::string call(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, fill(arguments, {{"R", root()}}));
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }
  std::string root() const { return m_repo.repo.string(); }
  // Asks git each time, so the value changes as soon as a command has committed.
  std::string head() const { return trimmed(git_ok(m_repo.repo, {"rev-parse", "HEAD"})); }

  // Has to stay before m_repo: members are built in order, and the repository's first commit needs
  // the fixed dates already set.
  FixedDates m_dates;
  RepoWithOrigin m_repo;
  lib::testing::HeadlessApp m_app;
};

// In a raw string \n stays a backslash and an n, which is how a line break looks inside the JSON
// answer, so the patch can be pasted in as it is. The blob ids depend only on the file contents
// "a" and "b" with their line breaks, so they are the same on each run.
constexpr std::string_view a_to_b_patch =
    R"(diff --git a/a.txt b/a.txt\nindex 7898192..6178079 100644\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-a\n+b\n)";

// One story on one repository: edit, stage, commit, read the log, push, discard. Each step relies
// on the state left by those before it, so inserting or moving one changes the answers that
// follow.
TEST_F(GitCommands, AnswerAsTheWindowExpects) {
  const std::string first = head();
  write_file(m_repo.repo / "a.txt", "b\n");
  write_file(m_repo.repo / "new file.txt", "n\n");
  const std::string patch(a_to_b_patch);
  const std::string other = m_repo.dir.path().string();
  struct Step {
    std::string_view command;
    std::string arguments;  // {R}: the root, {O}: a folder outside any repository, {S2}: HEAD
    std::string answer;     // {R}: the root, {S1}: the first commit, {S2}: the one git_commit made
  };
  // The ahead count tells the story: 1 after the commit, 0 again after the push. A limit of 0
  // still yields one commit. Failures come in two shapes: an object with kind and message from the
  // command itself, and a bare text when the arguments cannot be read.
  const Step steps[] = {
      {"git_status", R"({"root":"{R}"})",
       R"(ok {"root":"{R}","branch":"main","expectedBranch":"","ahead":0,"behind":0,"staged":[],"unstaged":[{"path":"a.txt","state":"modified"},{"path":"new file.txt","state":"untracked"}]})"},
      {"git_diff_file", R"({"root":"{R}","path":"a.txt","staged":false})", R"(ok {"diff":")" + patch + R"("})"},
      {"git_add", R"({"root":"{R}","path":"a.txt"})", "ok null"},
      {"git_diff_file", R"({"root":"{R}","path":"a.txt","staged":false})", R"(ok {"diff":""})"},
      {"git_diff_file", R"({"root":"{R}","path":"a.txt","staged":true})", R"(ok {"diff":")" + patch + R"("})"},
      {"git_commit", R"({"root":"{R}","message":"   "})",
       R"(err {"data":{},"kind":"emptyMessage","leftBehind":[],"message":"the commit message is empty; nothing was committed"})"},
      {"git_commit", R"({"root":"{R}","message":"second"})", R"(ok {"sha":"{S2}"})"},
      {"git_status", R"({"root":"{R}"})",
       R"(ok {"root":"{R}","branch":"main","expectedBranch":"","ahead":1,"behind":0,"staged":[],"unstaged":[{"path":"new file.txt","state":"untracked"}]})"},
      {"git_log", R"({"root":"{R}","limit":0})",
       R"(ok [{"sha":"{S2}","summary":"second","author":"Test Author","date":"2026-01-02T03:04:05+00:00","parents":["{S1}"],"refs":["main"],"body":""}])"},
      {"git_log", R"({"root":"{R}","limit":5,"rev":null})",
       R"(ok [{"sha":"{S2}","summary":"second","author":"Test Author","date":"2026-01-02T03:04:05+00:00","parents":["{S1}"],"refs":["main"],"body":""},{"sha":"{S1}","summary":"first","author":"Test Author","date":"2026-01-02T03:04:05+00:00","parents":[],"refs":["origin/main"],"body":""}])"},
      {"git_log", R"({"root":"{R}","limit":5,"rev":"origin/main"})",
       R"(ok [{"sha":"{S1}","summary":"first","author":"Test Author","date":"2026-01-02T03:04:05+00:00","parents":[],"refs":["origin/main"],"body":""}])"},
      {"git_commit_diff", R"({"root":"{R}","sha":"{S2}"})", R"(ok {"diff":")" + patch + R"("})"},
      {"git_commit_diff", R"({"root":"{R}","sha":"abc"})",
       R"(err {"data":{"0":"'abc' is not a commit id"},"kind":"gitError","leftBehind":[],"message":"git error: 'abc' is not a commit id"})"},
      {"git_branches", R"({"root":"{R}"})", R"(ok {"local":["main"],"remote":["origin/main"]})"},
      {"git_push", R"({"root":"{R}"})", "ok null"},
      {"git_fetch", R"({"root":"{R}"})", "ok null"},
      {"git_status", R"({"root":"{R}"})",
       R"(ok {"root":"{R}","branch":"main","expectedBranch":"","ahead":0,"behind":0,"staged":[],"unstaged":[{"path":"new file.txt","state":"untracked"}]})"},
      {"git_unstage", R"({"root":"{R}","path":"../x"})",
       R"(err {"data":{"path":"../x","reason":"it leaves the root","root":"{R}"},"kind":"discardPathOutsideRoot","leftBehind":[],"message":"'../x' is not one file inside {R}: it leaves the root. Nothing was touched."})"},
      {"git_discard", R"({"root":"{R}","path":"."})",
       R"(err {"data":{"path":".","reason":"'.' is every file in the root, and this gesture takes one","root":"{R}"},"kind":"discardPathOutsideRoot","leftBehind":[],"message":"'.' is not one file inside {R}: '.' is every file in the root, and this gesture takes one. Nothing was touched."})"},
      {"git_discard", R"({"root":"{R}","path":"new file.txt"})", "ok null"},
      {"git_status", R"({"root":"{O}"})",
       R"(err {"data":{"0":"reading the status: fatal: not a git repository (or any of the parent directories): .git"},"kind":"gitError","leftBehind":[],"message":"git error: reading the status: fatal: not a git repository (or any of the parent directories): .git"})"},
      {"git_exclude", R"({"root":"{R}","path":"x","scope":"everywhere"})",
       R"(err "invalid args `scope` for command `git_exclude`: unknown variant `everywhere`, expected `local` or `repository`")"},
      {"git_log", R"({"root":"{R}"})",
       R"(err "invalid args `limit` for command `git_log`: command git_log missing required key limit")"},
      {"git_watch", R"({"roots":[]})", "ok null"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.arguments);
    // HEAD is read here before the request and again for the expected answer. For git_commit the
    // second reading is the new commit, which is how {S2} matches an id that did not exist when
    // the step was written.
    const std::string answer = call(step.command, fill(step.arguments, {{"O", other}, {"S2", head()}}));
    EXPECT_EQ(answer, fill(step.answer, {{"R", root()}, {"O", other}, {"S1", first}, {"S2", head()}}));
  }
  // The file was untracked, so discarding it had to delete it.
  EXPECT_FALSE(stdfs::exists(m_repo.repo / "new file.txt"));
  // The only git_exclude step had an invalid scope, so no ignore file may have been written.
  EXPECT_FALSE(stdfs::exists(m_repo.repo / ".gitignore"));
  // Checks the origin itself: the push is proven by the bare repository's main, not by the
  // command's answer.
  EXPECT_EQ(trimmed(git_ok(m_repo.origin, {"rev-parse", "main"})), head());
}

// Read as a pattern, "*" would take in the other two files. The modified a.txt and the untracked
// b.txt show that neither tracked nor untracked files were swept along.
TEST_F(GitCommands, DiscardingAFileNamedStarTouchesNothingElse) {
  write_file(m_repo.repo / "a.txt", "changed\n");
  write_file(m_repo.repo / "*", "star\n");
  write_file(m_repo.repo / "b.txt", "untracked\n");
  EXPECT_EQ(call("git_discard", R"({"root":"{R}","path":"*"})"), "ok null");
  EXPECT_FALSE(stdfs::exists(m_repo.repo / "*"));
  EXPECT_EQ(read_file(m_repo.repo / "b.txt"), "untracked\n");
  EXPECT_EQ(read_file(m_repo.repo / "a.txt"), "changed\n");
}

// What the ignore files make git ignore, one path per line ("!!" entries of the status).
std::string ignored(const stdfs::path& repo) {
  // With -z git separates entries by a zero byte and does not quote names, so names with a
  // trailing space or a backslash arrive unchanged.
  const std::string out = git_ok(repo, {"status", "--porcelain=v1", "-z", "--ignored=matching",
                                        "--untracked-files=all"});
  std::string names;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\0', at);
    // If no zero byte is left, end is npos: substr then takes the rest, and the step at the bottom
    // moves to the end of the text, which ends the loop.
    const std::string entry = out.substr(at, end - at);
    // The mark and its space take three characters, so "!! a.log" gives "a.log"; entries with
    // another status are skipped.
    if (entry.starts_with("!! ")) names += (names.empty() ? "" : "|") + entry.substr(3);
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return names;
}

TEST_F(GitCommands, ExcludedPathsAreNamesNotPatterns) {
  struct Case {
    std::string path;
    std::string_view scope;
    std::string ignored;  // what git ignores afterwards, "|"-separated
  };
  // Each path is pasted into a JSON text, so a backslash is escaped twice: four in the source are
  // two in the request and one in the file name, as the expected value shows.
  const Case cases[] = {
      {"*.log", "repository", "*.log"},
      {"!x", "repository", "!x"},
      {"#c", "local", "#c"},
      {"[ab]", "local", "[ab]"},
      {"sp ", "repository", "sp "},
      {"back\\\\slash", "repository", "back\\slash"},
      {"a.log", "local", "a.log"},
      {"sub/a.log", "repository", "sub/a.log"},
  };
  // The files include a near miss for the special names: a.log for *.log, x for !x, a and b for
  // [ab], sp without its space. sub/a.log shows that excluding a.log applies at the root only.
  const std::vector<std::string> files = {"*.log", "a.log", "sub/a.log", "!x",    "x",
                                          "#c",    "[ab]",  "a",         "b",     "sp ",
                                          "sp",    "back\\slash", "slash"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A new repository for each case, so a line written by one case cannot ignore files in the
    // next.
    RepoWithOrigin fresh;
    for (const auto& file : files) write_file(fresh.repo / file, "x\n");
    const std::string arguments = R"({"root":")" + fresh.repo.string() + R"(","path":")" + c.path +
                                  R"(","scope":")" + std::string(c.scope) + R"("})";
    // Goes to the dispatcher directly, because call would fill in the fixture's own root and this
    // case has another.
    EXPECT_EQ(m_app.dispatch("git_exclude", arguments).json, "null");
    EXPECT_EQ(ignored(fresh.repo), c.ignored);
  }
  EXPECT_EQ(call("git_exclude", R"({"root":"{R}","path":"*.log","scope":"repository"})"), "ok null");
  // Shows the line itself: the leading slash ties it to the root, and the backslash makes the star
  // an ordinary character.
  EXPECT_EQ(read_file(m_repo.repo / ".gitignore"), "/\\*.log\n");
  // The JSON \n becomes a real line break in the path. Written out, it would make two ignore
  // lines, so the request is refused.
  EXPECT_EQ(call("git_exclude", R"({"root":"{R}","path":"two\nlines","scope":"local"})"),
            R"(err {"data":{"0":"'two\nlines' holds a line break, so no ignore line can name it; nothing was written"},"kind":"gitError","leftBehind":[],"message":"git error: 'two\nlines' holds a line break, so no ignore line can name it; nothing was written"})");
}

// The second request fails on a missing folder. The change made after it must still be reported,
// so the first watch has to survive the failed set-up.
TEST_F(GitCommands, WatchReportsAChangedRootAndAFailedSetUpKeepsTheWatcher) {
  EXPECT_EQ(call("git_watch", R"({"roots":["{R}"]})"), "ok null");
  const std::string missing = call("git_watch", R"({"roots":["{R}/missing"]})");
  EXPECT_TRUE(missing.starts_with(fill(R"(err {"data":{"0":"could not watch {R}/missing: )", {{"R", root()}})))
      << missing;
  write_file(m_repo.repo / "a.txt", "changed\n");
  const std::string expected = fill(R"({"root":"{R}"})", {{"R", root()}});
  bool reported = false;
  // Polls up to 50 times 100 ms, about five seconds, since the report comes from the watcher on
  // its own time. The loop ends at the first match.
  for (int tries = 0; tries < 50 && !reported; ++tries) {
    std::this_thread::sleep_for(100ms);
    for (const auto& event : m_app.shell().events()) {
      reported = reported || (event.event == "git_status_changed" && event.payload.dump() == expected);
    }
  }
  EXPECT_TRUE(reported);
}

// A root's expected branch is that of the first thread owning it, or that thread's id if it has no
// branch. Drift is emitted only when this differs from the real branch.
TEST_F(GitCommands, StatusExpectsTheBranchOfTheThreadOwningTheRootAndReportsDrift) {
  const auto folder = m_repo.dir.path() / "threads";
  // branch is a piece of JSON including its leading comma, not a bare name, so passing an empty
  // text leaves the key out of the record.
  const auto record = [&](std::string_view id, std::string_view created, std::string_view branch,
                          const std::string& worktree) {
    std::ofstream(folder / (std::string(id) + ".json"))
        << R"({"id":")" << id << R"(","name":"N","roots":[{"repo":"/r","worktree":")" << worktree
        << R"(","role":"governed"}],"agentProfileId":"p","createdAt":")" << created << '"' << branch << "}";
  };
  struct Case {
    std::string_view name;
    std::function<void()> threads;
    std::string_view expected;
    std::string events;
  };
  // The cases build on each other, since record files stay in the folder. t1 names the root with a
  // trailing slash and therefore owns nothing in any case. t2 comes before t3, so "fix-it" wins
  // over "main"; the last case removes t2 and puts a thread with the id "main" ahead of t3.
  const Case cases[] = {
      {"no thread owns the root", [&] { record("t1", "1", "", root() + "/"); }, "", ""},
      {"the first owner's branch differs",
       [&] {
         record("t2", "2", R"(,"branch":"fix-it")", root());
         record("t3", "3", R"(,"branch":"main")", root());
       },
       "fix-it", R"(branch_drift {"root":"{R}","expected":"fix-it","actual":"main"};)"},
      {"an owner without a branch expects its id", [&] { record("t2", "2", "", root()); }, "t2",
       R"(branch_drift {"root":"{R}","expected":"t2","actual":"main"};)"},
      {"the owner's id is the branch", [&] {
         stdfs::remove(folder / "t2.json");
         record("main", "2", "", root());
       },
       "main", ""},
  };
  stdfs::create_directories(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.threads();
    // The command reads the registry and not the folder, so the files just written count only
    // after a reload.
    ASSERT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().reload(folder));
    // Events pile up over the cases; starting from this count compares only those of the request
    // below.
    const auto before = m_app.shell().events().size();
    EXPECT_EQ(call("git_status", R"({"root":"{R}"})"),
              fill(R"(ok {"root":"{R}","branch":"main","expectedBranch":")" + std::string(c.expected) +
                       R"(","ahead":0,"behind":0,"staged":[],"unstaged":[]})",
                   {{"R", root()}}));
    std::string events;
    const auto emitted = m_app.shell().events();
    for (auto i = before; i < emitted.size(); ++i) events += emitted[i].event + " " + emitted[i].payload.dump() + ";";
    EXPECT_EQ(events, fill(c.events, {{"R", root()}}));
  }
}

// Puts the gh stand-in first on PATH for one test.
class StandInGh {
 public:
  StandInGh() {
    const char* path = std::getenv("PATH");
    m_saved = path != nullptr ? path : "";
    ::setenv("PATH", (std::string(MQ_SOURCE_DIR) + "/tests/standins:" + m_saved).c_str(), 1);
  }
  // Runs even when a fatal check leaves the test early, so neither the changed PATH nor the
  // failure mode reaches the next test.
  ~StandInGh() {
    ::setenv("PATH", m_saved.c_str(), 1);
    ::unsetenv("MQ_GH_MODE");
  }

 private:
  std::string m_saved;
};

TEST_F(GitCommands, PullRequestAnswersNullOrWhatGhSaid) {
  StandInGh gh;
  EXPECT_EQ(call("git_pr_create", R"({"root":"{R}"})"), "ok null");
  ::setenv("MQ_GH_MODE", "fail-stderr", 1);
  ::setenv("MQ_GH_TEXT", "no commits between main and main", 1);
  // What gh wrote to its error output becomes the reason, with the step's name in front, and it
  // appears both in data and in the message.
  EXPECT_EQ(call("git_pr_create", R"({"root":"{R}"})"),
            R"(err {"data":{"0":"creating the pull request: no commits between main and main"},"kind":"gitError","leftBehind":[],"message":"git error: creating the pull request: no commits between main and main"})");
  ::unsetenv("MQ_GH_TEXT");
}

}  // namespace
}  // namespace mq::commands
