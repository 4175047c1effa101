// Black-box tests of the thread and profile commands through the dispatcher, on real
// repositories: request in, answer and events out.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdlib.h>
#include <thread>

#include "git/test_repo.h"
#include "lib/testing/headless_app.h"
#include "threads/registry.h"
#include "worktrees/delete_queue.h"

namespace mq::commands {
namespace {

namespace stdfs = std::filesystem;
using git::testing::git_ok;

// Each test sends JSON requests to a headless app and compares the answers, the emitted events and
// the files on disk. The fixture points QUILLARET_HOME at a temporary folder and makes a real
// repository with one commit, from which threads get their branches and worktrees. Deletions end
// on another thread, so tests that need one install the worker themselves and poll the recorded
// events for its end.
class ThreadCommands : public ::testing::Test {
 protected:
  // The app member is already built when this runs, so the variable reaches it only through
  // lookups made later, at call time.
  void SetUp() override {
    const char* old = ::getenv("QUILLARET_HOME");
    m_old_home = old ? old : "";
    ::setenv("QUILLARET_HOME", m_home.path().c_str(), 1);
    // The branch name is given explicitly, so the merge answers can expect "main" whatever the git
    // configuration of the machine says.
    git_ok(m_root.path(), {"init", "-q", "-b", "main", "app"});
    git::testing::write_file(repo() / "a.txt", "a");
    git_ok(repo(), {"add", "a.txt"});
    git_ok(repo(), {"commit", "-q", "-m", "first"});
  }
  void TearDown() override { ::setenv("QUILLARET_HOME", m_old_home.c_str(), 1); }

  stdfs::path repo() const { return m_root.path() / "app"; }
  // Puts outcome and body into one string, so a single comparison covers both. Tests that need the
  // JSON after "ok " cut three characters off.
  std::string call(std::string_view name, const std::string& arguments = "{}") {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }
  // Sends the repository as a pair, [path, "governed"]; the project test sends the same selection
  // as an object with repo and role, so both spellings are covered.
  nlohmann::json created(const std::string& name, const std::string& profile = "p") {
    const auto answered = m_app.dispatch(
        "thread_create", R"({"name":")" + name + R"(","description":"","agentProfileId":")" + profile +
                             R"(","repos":[[")" + repo().string() + R"(","governed"]],"branch":null})");
    EXPECT_TRUE(answered.resolved) << answered.json;
    return nlohmann::json::parse(answered.json);
  }
  std::vector<lib::testing::EmittedEvent> events_named(std::string_view name) {
    std::vector<lib::testing::EmittedEvent> found;
    for (auto& event : m_app.shell().events()) {
      if (event.event == name) found.push_back(event);
    }
    return found;
  }

  // Members are destroyed in reverse order: the app goes first, while both temporary folders still
  // exist.
  git::testing::TempDir m_home;
  git::testing::TempDir m_root;
  std::string m_old_home;
  lib::testing::HeadlessApp m_app;
};

TEST_F(ThreadCommands, CreateListDeleteThroughTheWorker) {
  const auto thread = created("Fix Login");
  const std::string id = thread["id"];
  // The branch comes from the name, "Fix Login" giving "fix-login", and the worktree folder below
  // carries the same word.
  EXPECT_EQ(thread["branch"], "fix-login");
  EXPECT_EQ(call("threads_list"), "ok [" + m_app.dispatch("thread_open", R"({"id":")" + id + R"("})").json + "]");
  EXPECT_EQ(call("thread_dirty_check", R"({"id":")" + id + R"("})"),
            R"(ok [{"root":")" + (m_root.path() / ".worktrees/app/fix-login").string() + R"(","dirty":false}])");
  // The new branch has no commit of its own, so it counts as merged into main with 0 commits
  // ahead.
  EXPECT_EQ(call("thread_merge_check", R"({"id":")" + id + R"("})"),
            R"(ok [{"repo":")" + repo().string() + R"(","merged":true,"ahead":0,"branch":null,"into":"main","unknown":null,"gone":false}])");

  const std::string remove = R"({"id":")" + id + R"(","confirmDirty":false,"confirmUnmerged":false})";
  // No worker yet: refused, and the reservation is given back, so it is refused the same way again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(call("thread_delete", remove),
              R"(err {"data":{"0":"the deletion worker is not running"},"kind":"notImplemented","leftBehind":[],)"
              R"("message":"not implemented yet: the deletion worker is not running"})");
  }
  // From here on submit has a worker to take the job, so the same request that was refused twice
  // is accepted.
  m_app.app().get<DeleteQueue>().install(start_delete_worker(m_app.app()));
  EXPECT_EQ(call("thread_delete", remove), "ok null");
  // "ok null" only confirms the queueing, so the test polls for the event, at most 3000 times 10
  // ms, about 30 seconds.
  for (int waited = 0; waited < 3000 && events_named("thread_delete_finished").empty(); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto finished = events_named("thread_delete_finished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].payload.dump(), R"({"id":")" + id + R"(","ok":true,"leftBehind":[]})");
  EXPECT_EQ(call("threads_list"), "ok []");
  // The prefix before the id is 18 characters long, so 40 characters cover it and the first 22 of
  // the id: enough to see an error that names this thread.
  EXPECT_EQ(call("thread_delete", remove).substr(0, 40), R"(err {"data":{"0":")" + id.substr(0, 22));
}

// The window keeps renaming a thread, and its session keeps recording ids, while the thread is
// deleted: once the end is announced the thread is gone from the list, from disk and from a reload.
TEST_F(ThreadCommands, WritesDuringADeletionDoNotBringTheThreadBack) {
  m_app.app().get<DeleteQueue>().install(start_delete_worker(m_app.app()));
  auto& registry = m_app.app().get<threads::registry::ThreadRegistry>();
  // Events of earlier rounds stay recorded, so the end is looked up by thread id and not by event
  // name alone.
  const auto finished = [&](const std::string& id) -> std::optional<std::string> {
    for (const auto& event : events_named("thread_delete_finished")) {
      if (event.payload["id"] == id) return event.payload.dump();
    }
    return std::nullopt;
  };
  // The interleaving of the threads differs from run to run; repeating the round gives a write
  // more chances to land at a bad moment.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string id = created("Gone " + std::to_string(round))["id"];
    // Both confirmations are given, so neither uncommitted changes nor unmerged work can turn the
    // deletion down.
    ASSERT_EQ(call("thread_delete", R"({"id":")" + id + R"(","confirmDirty":true,"confirmUnmerged":true})"),
              "ok null");
    std::vector<std::string> failures;
    // Calls the registry directly, beside the dispatcher, until the end is announced.
    // threadNotFound is an expected answer, because the deletion may already have taken the thread
    // out; other errors count as failures.
    std::thread session([&] {
      for (int n = 0; !finished(id); ++n) {
        auto recorded = registry.record_session_id(m_home.path() / "threads", id, "s-" + std::to_string(n));
        if (!recorded && recorded.error().kind() != "threadNotFound") failures.push_back(recorded.error().to_string());
      }
    });
    // A few renames go on after the end, as a window that has not seen the event yet sends them.
    for (int n = 0, after = 0; after < 5; ++n) {
      // Counts only passes that begin with the end already announced, so five renames are sent for
      // a thread that is certainly gone.
      if (finished(id)) ++after;
      const auto renamed = m_app.dispatch(
          "thread_rename", R"({"id":")" + id + R"(","name":")" + (n % 2 == 0 ? "Even" : "Odd") + R"("})");
      if (!renamed.resolved && nlohmann::json::parse(renamed.json)["kind"] != "threadNotFound") {
        failures.push_back(renamed.json);
      }
    }
    // The failures and the disk are examined only after both writers have stopped; a write still
    // under way could otherwise come after the checks.
    session.join();
    EXPECT_EQ(finished(id), R"({"id":")" + id + R"(","ok":true,"leftBehind":[]})");
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_FALSE(stdfs::exists(m_home.path() / "threads" / (id + ".json")));
    EXPECT_EQ(call("threads_list"), "ok []");
    // Reloading reads the folder again, so a thread file written back during the deletion would
    // show up in the list that follows.
    ASSERT_EQ(call("catalog_reload").substr(0, 3), "ok ");
    EXPECT_EQ(call("threads_list"), "ok []");
  }
}

TEST_F(ThreadCommands, ArgumentsAndUnknownThreads) {
  // The thread and the repository do not exist either, yet the error is about the role: arguments
  // are checked first. Such errors are a plain JSON string, while the errors of the registry are
  // objects with a kind.
  EXPECT_EQ(call("thread_add_root", R"({"threadId":"t","repo":"/r","role":"owner"})"),
            "err \"invalid args `role` for command `thread_add_root`: unknown variant `owner`, expected "
            "`governance` or `governed`\"");
  EXPECT_EQ(call("thread_open", R"({"id":"nope"})"),
            R"(err {"data":{"0":"nope"},"kind":"threadNotFound","leftBehind":[],"message":"thread 'nope' was not found"})");
}

TEST_F(ThreadCommands, CreatedInsideAProject) {
  const auto create_in = [&](const std::string& project) {
    return call("thread_create", R"({"name":"Cart","description":"","agentProfileId":"p","repos":[{"repo":")" +
                                     repo().string() + R"(","role":"governed"}],"projectId":")" + project + R"("})");
  };
  EXPECT_EQ(create_in("nope"),
            R"(err {"data":{"0":"nope"},"kind":"projectMissing","leftBehind":[],)"
            R"("message":"project 'nope' does not exist in this installation."})");
  // The refusal came before the creation, so there is no thread in the list and no worktree folder
  // on disk.
  EXPECT_EQ(call("threads_list"), "ok []");
  EXPECT_FALSE(stdfs::exists(m_root.path() / ".worktrees"));

  // The project folder is a repository of its own: the worktrees inside it must not show there.
  const auto shop = m_root.path() / "shop";
  git_ok(m_root.path(), {"init", "-q", "shop"});
  git::testing::write_file(shop / ".morvaquentis" / "project.json", R"({"id":"p1","name":"Shop"})");
  ASSERT_EQ(call("project_open", R"({"root":")" + shop.string() + R"("})").substr(0, 3), "ok ");
  // Remembers how many events there are, so that the comparison below sees only those sent by the
  // creation.
  const auto before = m_app.shell().events().size();
  const auto answered = create_in("p1");
  ASSERT_EQ(answered.substr(0, 3), "ok ") << answered;
  const auto thread = nlohmann::json::parse(answered.substr(3));
  // The worktree lies in the project's own folder, shop/.worktrees/app/cart; without a project it
  // would be under .worktrees beside the repository.
  EXPECT_EQ(thread["roots"][0]["worktree"], (shop / ".worktrees" / "app" / "cart").string());
  EXPECT_TRUE(stdfs::exists(shop / ".worktrees" / "app" / "cart" / "a.txt"));
  std::vector<std::string> after;
  const auto emitted = m_app.shell().events();
  for (auto i = before; i < emitted.size(); ++i) after.push_back(emitted[i].event + " " + emitted[i].payload.dump());
  EXPECT_EQ(after, std::vector<std::string>{R"(projects_changed {"projectIds":["p1"]})"});
  const auto listed = nlohmann::json::parse(m_app.dispatch("projects_list").json);
  EXPECT_EQ(listed[0]["threadIds"], nlohmann::json::array({thread["id"]}));
  // Even with each untracked file listed, git reports only the declaration that the test wrote, so
  // the worktree stays hidden from the project's repository.
  EXPECT_EQ(git_ok(shop, {"status", "--porcelain", "--untracked-files=all"}), "?? .morvaquentis/project.json\n");
}

TEST_F(ThreadCommands, RenameCopyNameDuplicate) {
  const std::string id = created("Login")["id"];
  // The x delimiter is needed because the text itself contains a parenthesis followed by a quote,
  // which would end a plain raw string early.
  EXPECT_EQ(call("thread_copy_name", R"({"id":")" + id + R"("})"), R"x(ok {"name":"Login (copia)"})x");
  const auto copy = m_app.dispatch("thread_duplicate", R"({"id":")" + id + R"x(","name":"Login (copia)"})x");
  ASSERT_TRUE(copy.resolved) << copy.json;
  // Parentheses and the space do not reach the branch: "Login (copia)" becomes "login-copia".
  EXPECT_EQ(nlohmann::json::parse(copy.json)["branch"], "login-copia");
  const auto renamed = m_app.dispatch("thread_rename", R"({"id":")" + id + R"(","name":" Sign in "})");
  ASSERT_TRUE(renamed.resolved) << renamed.json;
  // The blanks around the new name are trimmed.
  EXPECT_EQ(nlohmann::json::parse(renamed.json)["name"], "Sign in");
}

TEST_F(ThreadCommands, DeletingAProfileTellsEachThreadThatUsedIt) {
  EXPECT_EQ(call("profiles_list"), "ok []");
  const auto saved = m_app.dispatch(
      "profile_save", R"({"profile":{"id":"My Agent","name":"Mine","command":"agent","resume":{"kind":"none"}}})");
  ASSERT_TRUE(saved.resolved) << saved.json;
  // Saving normalises the profile: the id "My Agent" becomes "my-agent", and the args left out of
  // the request come back as an empty list.
  EXPECT_EQ(saved.json, R"({"id":"my-agent","name":"Mine","command":"agent","args":[],"resume":{"kind":"none"}})");
  const std::string first = created("One", "my-agent")["id"];
  // Uses another profile, so it must appear neither in the affected ids nor among the events.
  created("Two", "other");
  const std::string third = created("Three", "my-agent")["id"];
  EXPECT_EQ(call("profile_delete", R"({"id":"my-agent"})"),
            R"(ok {"affectedThreadIds":[")" + first + R"(",")" + third + R"("]})");
  const auto missing = events_named("profile_missing");
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[1].payload.dump(), R"({"threadId":")" + third + R"(","profileId":"my-agent"})");
  EXPECT_EQ(call("profile_delete", R"({"id":"my-agent"})"),
            R"(err {"data":{"0":"my-agent"},"kind":"profileNotFound","leftBehind":[],"message":"agent profile 'my-agent' was not found"})");
}

TEST_F(ThreadCommands, RestoringDefaultsCopiesTheShippedProfilesOnce) {
  const auto restored = m_app.dispatch("profiles_restore_defaults");
  ASSERT_TRUE(restored.resolved) << restored.json;
  EXPECT_EQ(restored.json, R"({"restored":["claude-code","codex"]})");
  // Profiles that are already there are not restored again, so the second answer is an empty list
  // and not an error.
  EXPECT_EQ(call("profiles_restore_defaults"), R"(ok {"restored":[]})");
}

}  // namespace
}  // namespace mq::commands
