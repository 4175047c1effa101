// Black-box tests of the orphan worktree commands through the dispatcher: a project with a
// governed repository under the quillaret stand-in, real git, the delete worker, and an agent
// session of the fake agent as a holder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "lib/event_switch.h"
#include "lib/testing/headless_app.h"
#include "projects/store.h"
#include "pty/neighbours.h"
#include "pty/registry.h"
#include "threads/registry.h"
#include "util/json_write.h"
#include "worktrees/delete_queue.h"
#include "worktrees/removal.h"

namespace mq::commands {
namespace {

namespace fs = std::filesystem;
using git::testing::git_ok;
using git::testing::write_file;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Exercises the listing and removal of orphan worktrees against real git repositories and folders.
// The fixture declares and opens one project, "p", with one governed repository, "app"; tests then
// lay slots under .worktrees/app, send requests through the dispatcher and compare whole JSON
// texts. Removals are answered twice, first by the call and then by an event from the delete
// worker, and the helper remove joins the two. The path below names the program that plays the
// agent in the session test.
const std::string fake_agent = std::string(MQ_SOURCE_DIR) + "/tests/standins/fake-agent";

// Holds one open project and the helpers that build slots, requests and expected events. The event
// switch and the pty neighbours live outside the fixture, so they are set before each test and put
// back after it.
class OrphanCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = m_home.path() / "proj";
    m_repo = m_root / "app";
    // The declaration must be on disk before project_open, which is given nothing but the root.
    write_file(projects::store::declaration_path(m_root), R"({"id":"p","name":"proj"})");
    fs::create_directories(m_repo);
    git_ok(m_repo, {"init", "-q", "-b", "main"});
    write_file(m_repo / "a.txt", "a");
    git_ok(m_repo, {"add", "-A"});
    git_ok(m_repo, {"commit", "-q", "-m", "first"});
    // The state lists "app" as the only repository of the project. The listing ignores a folder
    // such as .worktrees/web because no repository has that name.
    governance::testing::write_state(
        m_root, json({{"repositories", {{{"id", "app"}, {"role", "governed"}, {"path", m_repo.string()},
                                         {"exists", true}, {"isGit", true}}}}})
                    .dump());
    // Both orphan commands refuse a project that is not open, so a failure here ends the setup at
    // once.
    ASSERT_EQ(call("project_open", json({{"root", m_root.string()}}).dump()).substr(0, 2), "ok");
    lib::events::turn_on();
    pty::neighbours() = pty::absent_neighbours();
  }
  void TearDown() override {
    // Stops sessions that a test left running, while the app and the folders they work in still
    // exist.
    m_app.app().get<pty::registry::SessionRegistry>().shutdown_all();
    lib::events::turn_off();
    pty::neighbours() = pty::absent_neighbours();
  }

  // Kept out of SetUp, so that the last test can see what a removal answers when no worker is
  // installed.
  void start_worker() { m_app.app().get<DeleteQueue>().install(start_delete_worker(m_app.app())); }
  std::string call(std::string_view name, const std::string& arguments = "{}") {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }
  json list() {
    const auto answered = m_app.dispatch("worktrees_orphans_list", R"({"projectId":"p"})");
    EXPECT_TRUE(answered.resolved) << answered.json;
    return json::parse(answered.json);
  }
  // A slot is always .worktrees/<repository>/<name> under the project root; this builds the path
  // without creating anything.
  fs::path slot(const std::string& name) const { return m_root / ".worktrees" / "app" / name; }
  // The branch has the name of the slot, so worktree("feat") also leaves a branch feat in the
  // repository.
  fs::path worktree(const std::string& name) {
    git_ok(m_repo, {"worktree", "add", "-q", slot(name).string(), "-b", name});
    return slot(name);
  }
  std::vector<std::string> events_named(std::string_view name) {
    std::vector<std::string> out;
    for (const auto& event : m_app.shell().events()) {
      if (event.event == name) out.push_back(event.payload.dump());
    }
    return out;
  }
  // Sends the removal and waits for its finishing event; "" when it did not come.
  std::string remove(const json& arguments) {
    // Counted before the request goes out, so that the finishing event of an earlier removal in
    // the same test is not taken for this one.
    const auto before = events_named("worktrees_orphans_finished").size();
    const auto answer = call("worktrees_orphans_remove", arguments.dump());
    // A request refused by the call itself queues no job and sends no finishing event, so its
    // answer is returned without waiting.
    if (answer != "ok null") return answer;
    // Waits at most 1500 times 20 ms, about 30 seconds.
    for (int waited = 0; waited < 1500; ++waited) {
      const auto finished = events_named("worktrees_orphans_finished");
      if (finished.size() > before) return finished.back();
      std::this_thread::sleep_for(20ms);
    }
    return "";
  }
  static json removal(std::vector<std::string> paths, bool dirty = false, bool unmerged = false, bool stop = false) {
    return {{"projectId", "p"}, {"paths", paths}, {"confirmDirty", dirty}, {"confirmUnmerged", unmerged},
            {"confirmStopSessions", stop}};
  }
  // Builds the expected event as text. ok holds only without a refusal and with nothing left
  // behind. The ordered JSON type keeps the keys as written here, so their order is part of the
  // comparison.
  static std::string finished(const std::vector<std::string>& removed, const std::vector<std::string>& left,
                              const std::optional<std::string>& refusal) {
    return json({{"projectId", "p"}, {"ok", !refusal && left.empty()}, {"removed", removed}, {"leftBehind", left},
                 {"refusal", refusal ? json(*refusal) : json(nullptr)}})
        .dump();
  }

  // The home is declared first and therefore destroyed last, after the app that works inside it.
  git::testing::TempHome m_home;
  governance::testing::EngineStandIn m_engine;
  lib::testing::HeadlessApp m_app;
  fs::path m_root;
  fs::path m_repo;
};

TEST_F(OrphanCommands, ListingWithoutSlotsIsTheEmptyReport) {
  EXPECT_EQ(call("worktrees_orphans_list", R"({"projectId":"p"})"),
            R"(ok {"projectId":"p","worktreesRoot":")" + (m_root / ".worktrees").string() +
                R"(","worktrees":[],"recordsWithoutTree":[],"ignored":[]})");
  // With no slot to classify there is no step to report.
  EXPECT_TRUE(events_named("worktrees_orphans_progress").empty());
  EXPECT_EQ(call("worktrees_orphans_list", R"({"projectId":"nope"})"),
            R"(err {"data":{"0":"nope"},"kind":"projectMissing","leftBehind":[],"message":"project 'nope' does not exist in this installation."})");
  // Closing the project changes the error from projectMissing to projectNotOpen: the id is still
  // known but no longer usable.
  ASSERT_EQ(call("project_close", R"({"id":"p","confirmLive":false})"), "ok null");
  EXPECT_EQ(call("worktrees_orphans_list", R"({"projectId":"p"})"),
            R"(err {"data":{"0":"p"},"kind":"projectNotOpen","leftBehind":[],"message":"project 'p' is not open, so nothing was created."})");
}

TEST_F(OrphanCommands, ListingClassifiesWhatLiesUnderWorktrees) {
  const fs::path slots = m_root / ".worktrees";
  // Three things that are not slots come first: a file, a link to a directory and a folder named
  // after no repository of the project. They must end under ignored, each with its own reason.
  write_file(slots / "stray.txt", "x");
  fs::create_directory_symlink(m_home.path(), slots / "linked");
  fs::create_directories(slots / "web" / "x");
  write_file(slot("TASK-7") / "out.log", "done");
  fs::create_directories(slot("empty"));
  worktree("feat");
  // A record whose worktree, the slot "lost", was never created, so it belongs in
  // recordsWithoutTree and not among the worktrees.
  write_file(m_home.path() / "developments" / "d1.json",
             json({{"id", "d1"}, {"name", "Gone"}, {"roots", {{{"repo", m_repo.string()}, {"worktree", slot("lost").string()},
                                                               {"role", "governed"}, {"branch", "lost"}}}}})
                 .dump());
  const json report = list();
  std::vector<std::string> classes;
  for (const auto& entry : report["worktrees"]) {
    classes.push_back(fs::path(entry["path"].get<std::string>()).filename().string() + " " +
                      entry["class"].get<std::string>() + (entry["preselected"] ? " preselected" : ""));
  }
  // Only the empty folder is preselected, since removing it loses nothing. The real worktree
  // counts as unowned because no record claims it.
  EXPECT_EQ(classes, (std::vector<std::string>{"TASK-7 laneFinished", "empty empty preselected", "feat unowned"}));
  EXPECT_EQ(report["ignored"].dump(),
            json::array({{{"path", (slots / "linked").string()}, {"why", "a link, not a directory"}},
                         {{"path", (slots / "stray.txt").string()}, {"why", "not a directory"}},
                         {{"path", (slots / "web").string()}, {"why", "'web' is not a repository of this project"}}})
                .dump());
  EXPECT_EQ(report["recordsWithoutTree"].dump(),
            json::array({{{"developmentId", "d1"}, {"name", "Gone"}, {"worktree", slot("lost").string()},
                          {"projectIds", json::array()}, {"projectOpen", false}}})
                .dump());
  std::vector<std::string> progress;
  for (const auto& payload : events_named("worktrees_orphans_progress")) {
    const auto step = json::parse(payload);
    EXPECT_EQ(step["projectId"], "p");
    progress.push_back(step["phase"].get<std::string>() + " " + std::to_string(step["done"].get<int>()) + "/" +
                       std::to_string(step["total"].get<int>()) + " " +
                       fs::path(step["path"].get<std::string>()).filename().string());
  }
  // done counts the slots finished before the current one, so it runs from 0 to 2 out of 3. The
  // empty slot is classified but not measured, which makes five steps instead of six.
  EXPECT_EQ(progress, (std::vector<std::string>{"classifying 0/3 TASK-7", "measuring 0/3 TASK-7", "classifying 1/3 empty",
                                                "classifying 2/3 feat", "measuring 2/3 feat"}));
}

TEST_F(OrphanCommands, ADirtySlotStopsTheWholeRequestUntilConfirmedForItsPath) {
  start_worker();
  fs::create_directories(slot("clean"));
  const auto dirty = worktree("dirty");
  write_file(dirty / "work.txt", "unsaved");
  const std::vector<std::string> paths = {slot("clean").string(), dirty.string()};
  const std::string refusal = dirty.string() + ": it has uncommitted changes and confirmDirty was not given";
  // The clean slot alone would pass, but one refused path stops the request, so both folders
  // remain.
  EXPECT_EQ(remove(removal(paths)), finished({}, {}, refusal));
  EXPECT_TRUE(fs::exists(slot("clean")));
  EXPECT_TRUE(fs::exists(dirty));
  // No progress event means that the checks of all paths ran before the first removal began.
  EXPECT_TRUE(events_named("worktrees_orphans_progress").empty());

  // The flag for the whole request is true, but the list of confirmations decides for each path.
  // The dirty path has an entry without confirmDirty, which reads as false, so the refusal is the
  // same.
  auto only_first = removal(paths, true);
  only_first["confirmations"] = {{{"path", paths[0]}, {"confirmDirty", true}}, {{"path", paths[1]}}};
  EXPECT_EQ(remove(only_first), finished({}, {}, refusal));

  // Now the dirty path has the confirmation; the clean one has an entry without it and needs none.
  auto both = removal(paths, true);
  both["confirmations"] = {{{"path", paths[0]}}, {{"path", paths[1]}, {"confirmDirty", true}}};
  EXPECT_EQ(remove(both), finished(paths, {}, std::nullopt));
  EXPECT_FALSE(fs::exists(slot("clean")));
  EXPECT_FALSE(fs::exists(dirty));
  // The folder is gone and git has forgotten the worktree too; a leftover entry would still name
  // it.
  EXPECT_EQ(git_ok(m_repo, {"worktree", "list", "--porcelain"}).find("dirty"), std::string::npos);
  // Covers the events of the whole test, so it also shows that the two refused requests added
  // none.
  EXPECT_EQ(events_named("worktrees_orphans_progress"),
            (std::vector<std::string>{
                json({{"projectId", "p"}, {"phase", "removing"}, {"done", 0}, {"total", 2}, {"path", paths[0]}}).dump(),
                json({{"projectId", "p"}, {"phase", "removing"}, {"done", 1}, {"total", 2}, {"path", paths[1]}}).dump()}));
  // An empty list of paths is a valid request: it goes through the worker and finishes with ok
  // true and nothing removed.
  EXPECT_EQ(remove(removal({})), finished({}, {}, std::nullopt));
}

TEST_F(OrphanCommands, PathsThatAreNoSlotTouchNothing) {
  start_worker();
  const auto feat = worktree("feat");
  // Paths that fail on their spelling alone: a ".." or "." part, a repository the project does not
  // have, the repository's folder instead of a slot, and a slot under another root. Joining
  // fs::path values does not normalise them, so the dots reach the command as written.
  const std::string not_offered[] = {
      (m_root / ".worktrees" / "app" / "..").string(),
      (m_root / ".worktrees" / "app" / "." / "x").string(),
      (m_root / ".worktrees" / "web" / "x").string(),
      (m_root / ".worktrees" / "app").string(),
      (m_home.path() / ".worktrees" / "app" / "x").string(),
  };
  for (const auto& path : not_offered) {
    SCOPED_TRACE(path);
    // A valid slot is sent along with each bad path and all confirmations are given, so its
    // survival shows that no flag gets past this check.
    EXPECT_EQ(call("worktrees_orphans_remove", removal({feat.string(), path}, true, true, true).dump()),
              R"(err {"data":{"path":")" + path + R"("},"kind":"orphanNotOffered","leftBehind":[],"message":"the path )" +
                  path + R"( is not a worktree slot of this project: nothing was touched."})");
  }
  EXPECT_TRUE(fs::exists(feat));
  // The refusal comes from the call, before a job exists, so there is no finishing event.
  EXPECT_TRUE(events_named("worktrees_orphans_finished").empty());

  // The link has the spelling of a slot, so the call accepts it and the worker refuses it once it
  // looks at the disk. The file behind the link must survive.
  const fs::path outside = m_home.path() / "outside";
  write_file(outside / "keep.txt", "k");
  fs::create_directories(slot("hop").parent_path());
  fs::create_directory_symlink(outside, slot("hop"));
  EXPECT_EQ(remove(removal({slot("hop").string()}, true, true, true)),
            finished({}, {}, slot("hop").string() + ": it is not a worktree slot of this project"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  // A slot that is already gone is also refused by the worker, with a reason of its own.
  EXPECT_EQ(remove(removal({slot("never").string()}, true, true, true)),
            finished({}, {}, slot("never").string() + ": it is no longer on disk (someone got there first)"));
}

TEST_F(OrphanCommands, RetiredThroughTheSameNamedRepositoryWhenGitNamesNone) {
  start_worker();
  // A plain folder without git data, so nobody can tell whether it has uncommitted changes. Not
  // knowing needs the same confirmation as a dirty slot.
  write_file(slot("loose") / "notes.txt", "n");
  EXPECT_EQ(remove(removal({slot("loose").string()})),
            finished({}, {},
                     slot("loose").string() +
                         ": whether it has uncommitted changes could not be told and confirmDirty was not given"));
  // The trailing slash still names the same slot, and the event repeats the path as the caller
  // spelled it, so the caller can match it to the request.
  const std::string spelled = slot("loose").string() + "/";
  EXPECT_EQ(remove(removal({spelled}, true)), finished({spelled}, {}, std::nullopt));
  EXPECT_FALSE(fs::exists(slot("loose")));
  EXPECT_TRUE(fs::exists(m_repo / "a.txt"));
}

TEST_F(OrphanCommands, ADetachedHeadNeedsTheUnmergedConfirmation) {
  start_worker();
  const auto feat = worktree("feat");
  // With a detached HEAD there is no branch to compare with main, so the check fails and the slot
  // is treated as unmerged although it has no new commit.
  git_ok(feat, {"checkout", "-q", "--detach"});
  EXPECT_EQ(remove(removal({feat.string()}, true)),
            finished({}, {},
                     feat.string() +
                         ": its branch has work main does not have (could not be checked: HEAD is detached: its "
                         "commits may be on no branch) and confirmUnmerged was not given"));
  EXPECT_EQ(remove(removal({feat.string()}, true, true)), finished({feat.string()}, {}, std::nullopt));
  // Two leading blanks are how git lists a branch that is checked out nowhere, so this shows both
  // that the branch survived and that the worktree is released.
  EXPECT_EQ(git_ok(m_repo, {"branch", "--list", "feat"}), "  feat\n") << "a removal never deletes a branch";
}

TEST_F(OrphanCommands, ASessionHolderIsStoppedThenTheSlotRetired) {
  start_worker();
  const auto feat = worktree("feat");
  fs::create_directories(feat / "sub");
  // The object is left open after "command" so that append_string can add the path quoted and
  // escaped; the closing brace follows when the file is written.
  std::string profile = R"({"id":"fake","name":"fake","args":[],"resume":{"kind":"none"},"command":)";
  util::json::append_string(profile, fake_agent);
  write_file(m_home.path() / "agents" / "fake.json", profile + "}");
  const std::string thread_id = "3f2a9c1e-5b7d-4e21-9a44-0c6d2f8e1b01";
  std::string record = R"({"id":")" + thread_id + R"(","name":"hilo","roots":[{"repo":"app","worktree":)";
  // The thread works in a folder inside the slot, not in the slot itself, so the holder is found
  // only if paths below the slot count as well.
  util::json::append_string(record, (feat / "sub").string());
  write_file(m_home.path() / "threads" / (thread_id + ".json"),
             record + R"(,"role":"governed"}],"agentProfileId":"fake","createdAt":"2026-01-01T00:00:00Z"})");
  // The record was written by hand, so the registry has to read the folder before session_start
  // can find the thread.
  ASSERT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().reload(m_home.path() / "threads").has_value());
  ASSERT_EQ(call("session_start", json({{"threadId", thread_id}}).dump()), R"(ok {"sessionId":null})");

  const json listed = list();
  ASSERT_EQ(listed["worktrees"].size(), 1u);
  EXPECT_EQ(listed["worktrees"][0]["heldBy"].dump(), R"([{"kind":"session","threadId":")" + thread_id + R"("}])");
  // A slot held by a session stays removable, because the session can be stopped once
  // confirmStopSessions is given.
  EXPECT_EQ(listed["worktrees"][0]["removable"], true);

  EXPECT_EQ(remove(removal({feat.string()}, true, true)),
            finished({}, {},
                     feat.string() + ": the session of thread " + thread_id +
                         " works in it and confirmStopSessions was not given"));
  // The refused removal must leave the session running; it is stopped only by the confirmed
  // request that follows.
  EXPECT_EQ(m_app.app().get<pty::registry::SessionRegistry>().thread_ids(), std::vector<std::string>{thread_id});
  EXPECT_EQ(remove(removal({feat.string()}, true, true, true)), finished({feat.string()}, {}, std::nullopt));
  EXPECT_TRUE(m_app.app().get<pty::registry::SessionRegistry>().thread_ids().empty());
  EXPECT_FALSE(fs::exists(feat));
}

TEST_F(OrphanCommands, ReservationsAndAStoppedWorker) {
  const std::string not_running =
      R"(err {"data":{"0":"the deletion worker is not running"},"kind":"notImplemented","leftBehind":[],"message":"not implemented yet: the deletion worker is not running"})";
  EXPECT_EQ(call("worktrees_orphans_remove", removal({}).dump()), not_running);
  // Had the first failure kept the reservation, this answer would be orphansAlreadyRemoving.
  EXPECT_EQ(call("worktrees_orphans_remove", removal({}).dump()), not_running) << "the project was released";

  auto& removing = m_app.app().get<worktrees::orphans::Removing>();
  // Takes the reservation directly, standing for a removal still under way. The worker is not
  // installed either, so getting orphansAlreadyRemoving shows that the reservation is tried before
  // the queue.
  ASSERT_TRUE(removing.reserve("p"));
  EXPECT_EQ(call("worktrees_orphans_remove", removal({}).dump()),
            R"(err {"data":{"project":"p"},"kind":"orphansAlreadyRemoving","leftBehind":[],"message":"the orphan worktrees of project 'p' are already being removed."})");
  removing.release("p");
  // Two keys are absent, and the error names the first in the order the handler reads them.
  EXPECT_EQ(call("worktrees_orphans_remove", R"({"projectId":"p","paths":[],"confirmDirty":false})"),
            R"(err "invalid args `confirmUnmerged` for command `worktrees_orphans_remove`: command worktrees_orphans_remove missing required key confirmUnmerged")");
}

}  // namespace
}  // namespace mq::commands
