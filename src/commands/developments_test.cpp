// Black-box tests of the development commands through the dispatcher, against real git with bare
// origins and the quillaret and gh stand-ins.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "developments/catalog.h"
#include "developments/destroy.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "lib/testing/headless_app.h"
#include "projects/machine.h"
#include "projects/store.h"
#include "worktrees/delete_queue.h"
#include "worktrees/removal.h"

namespace mq::commands {
namespace {

namespace fs = std::filesystem;
using git::testing::git_ok;
using git::testing::make_repo_with_bare_origin;
using git::testing::write_file;
using json = nlohmann::ordered_json;

// Each test gets its own temporary home with one open project, "p", made of two repositories:
// "gov" holds the governance root and "app" is the governed one. Requests go through the
// dispatcher by call, ok or refused. The tests then look at the answer, the shell's events, the
// record files in the home and git itself, so a command that answers well but leaves wrong state
// still fails.
class DevelopmentCommands : public ::testing::Test {
 protected:
  // The declaration has to be on disk before project_open, because it gives the project the id "p"
  // that the later requests use. Both repositories must exist too, since the plan below names
  // their paths.
  void SetUp() override {
    m_root = m_home.path() / "proj";
    write_file(projects::store::declaration_path(m_root), R"({"id":"p","name":"proj"})");
    make_repo_with_bare_origin(m_root / "gov");
    make_repo_with_bare_origin(m_root / "app");
    // A fatal failure in SetUp keeps the test body from running, so a project that would not open
    // is reported here and not as a string of unrelated refusals. Only the "ok" prefix is
    // compared; the answer's body does not matter.
    ASSERT_EQ(call("project_open", R"({"root":")" + m_root.string() + R"("})").substr(0, 2), "ok");
    // This is the engine's answer to launch-plan. The two roots differ in role: gov/login belongs
    // to the governance root, feat/login to the governed one. The single problem is there so that
    // a test can see it reach the launch answer unchanged.
    const json plan = {
        {"sets", {{{"id", "single"}, {"name", "Single"}, {"roles", {{{"role", "dev"}, {"display", "Developer"}}}}}}},
        {"plan",
         {{"roots",
           {{{"repository", "gov"}, {"role", "governance"}, {"path", (m_root / "gov").string()}, {"exists", true},
             {"isGit", true}, {"branch", "gov/login"}},
            {{"repository", "app"}, {"role", "governed"}, {"path", (m_root / "app").string()}, {"exists", true},
             {"isGit", true}, {"branch", "feat/login"}, {"lane", "feat"}, {"laneMatched", true}}}},
          {"threads", {{{"role", "dev"}, {"display", "Developer"}}}}}},
        {"problems", {{{"file", "roles.yaml"}, {"what", "aviso"}, {"message", "old"}}}}};
    m_engine.scenario("launch-plan", "json", plan.dump());
    ::setenv("MQ_GH_LOG", (m_home.path() / "gh.jsonl").c_str(), 1);
  }
  // The environment belongs to the whole process, so without this a later test would inherit a log
  // path inside a home that was made for this one.
  void TearDown() override { ::unsetenv("MQ_GH_LOG"); }

  // Puts outcome and body into one string, such as "ok null", so a single comparison covers both.
  std::string call(std::string_view name, const std::string& arguments = "{}") {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }
  // The check is not fatal: after an unexpected refusal the error is still parsed and returned,
  // and the test goes on with it. The first failure printed, which shows the refusal itself, is
  // therefore the one to read.
  json ok(std::string_view name, const json& arguments) {
    const auto answered = m_app.dispatch(name, arguments.dump());
    EXPECT_TRUE(answered.resolved) << answered.json;
    return json::parse(answered.json);
  }
  // Reduces the error to "kind: message" and leaves its other fields unchecked. It needs an error
  // object with both texts; a refusal that is a bare JSON string makes the key lookup throw.
  std::string refused(std::string_view name, const json& arguments) {
    const auto answered = m_app.dispatch(name, arguments.dump());
    EXPECT_FALSE(answered.resolved) << answered.json;
    const auto error = json::parse(answered.json);
    return error["kind"].get<std::string>() + ": " + error["message"].get<std::string>();
  }
  // The default name turns up again in the launch test, both in the thread's name and in the
  // engine's --title, so changing it means changing those expectations.
  std::string create(const std::string& name = "Login with passkeys") {
    return ok("development_create", {{"projectId", "p"}, {"name", name}, {"description", ""}})["id"];
  }
  // The smallest launch request: no branches, repositories or reviewRounds, which tests add or
  // overwrite as needed. The roles are built with explicit json::array calls because a braced list
  // of two-element lists that start with a string would become an object, here
  // {"dev":"claude-code"}, in place of a list of pairs.
  json launch_arguments(const std::string& id) {
    return {{"projectId", "p"}, {"developmentId", id}, {"governanceRoot", (m_root / "gov").string()},
            {"roleSetId", "single"}, {"requirement", "make it work"}, {"roles", json::array({json::array({"dev", "claude-code"})})}};
  }
  // Joins the local branches of both repositories, so comparing the text before and after a
  // request shows whether a branch appeared or vanished in either.
  std::string branches() {
    return git_ok(m_root / "gov", {"branch", "--list"}) + git_ok(m_root / "app", {"branch", "--list"});
  }

  git::testing::TempHome m_home;
  governance::testing::EngineStandIn m_engine;
  lib::testing::HeadlessApp m_app;
  fs::path m_root;
};

// Follows the normalisation of each text field: the artifact and the pieces are trimmed and
// dropped when blank, while the name is kept exactly as given, even when empty.
TEST_F(DevelopmentCommands, CreateRenameAndPieces) {
  const auto before = m_app.shell().events().size();
  const auto created =
      ok("development_create", {{"projectId", "p"}, {"name", ""}, {"description", "d"}, {"artifact", "  x "}});
  const std::string id = created["id"];
  EXPECT_EQ(created["artifact"], "x");
  EXPECT_EQ(created["name"], "");
  // The count grows by exactly one, so a second, needless notification would fail here as well as
  // a lost one.
  EXPECT_EQ(m_app.shell().events().size(), before + 1);
  EXPECT_EQ(m_app.shell().events().back().payload.dump(), R"({"projectIds":["p"]})");
  EXPECT_EQ(projects::machine::load("p").value()->development_ids.back(), id);
  // A blank artifact is left out of the record, not stored as an empty text. This request also
  // creates the second development, which the count at the end of the test relies on.
  EXPECT_FALSE(ok("development_create", {{"projectId", "p"}, {"name", "n"}, {"description", ""}, {"artifact", "  "}})
                   .contains("artifact"));

  EXPECT_EQ(ok("development_rename", {{"developmentId", id}, {"name", " New "}})["name"], " New ");
  // Four entries become three: " a " is trimmed, the empty one is dropped, and the second "a"
  // stays, because duplicates and order are kept.
  EXPECT_EQ(ok("development_set_pieces", {{"developmentId", id}, {"pieces", {" a ", "", "b", "a"}}})["pieces"],
            json({"a", "b", "a"}));
  // When trimming leaves no piece at all, the key disappears from the answer, so a reader sees a
  // missing key and not an empty list.
  EXPECT_FALSE(ok("development_set_pieces", {{"developmentId", id}, {"pieces", {"  "}}}).contains("pieces"));
  EXPECT_EQ(refused("development_rename", {{"developmentId", "nope"}, {"name", "x"}}),
            "developmentMissing: development 'nope' does not exist in this installation.");

  ASSERT_EQ(call("project_close", R"({"id":"p","confirmLive":false})"), "ok null");
  EXPECT_EQ(refused("development_create", {{"projectId", "p"}, {"name", "n"}, {"description", ""}}),
            "projectNotOpen: project 'p' is not open, so nothing was created.");
  // Two records are the two successful creations above. The refused one on the closed project must
  // not have written a third.
  EXPECT_EQ(developments::catalog::load_all(m_home.path() / "developments")->records.size(), 2u);
}

// Walks a whole launch: the offer, the proposed branches, the launch itself and the traces it
// leaves in the engine's log, in git and in the stored records.
TEST_F(DevelopmentCommands, OfferBranchesAndLaunch) {
  const auto id = create();
  const json offer = ok("launch_sets", {{"projectId", "p"}});
  EXPECT_EQ(offer["governanceRoot"], m_root.string());
  // The plan gives only id, name, and each role's name and display. The remaining keys are the
  // defaults filled in for what it leaves out.
  EXPECT_EQ(offer["sets"].dump(),
            R"([{"id":"single","name":"Single","summary":"","roles":[{"role":"dev","display":"Developer","writes":[],)"
            R"("reads":[],"declaresSpecLevel":false,"maxReviewRoundsDefault":null}]}])");
  // Only the governed root is offered with a branch; the governance root's gov/login is not in the
  // list.
  EXPECT_EQ(ok("development_launch_branches", {{"projectId", "p"}, {"developmentId", id},
                                               {"governanceRoot", (m_root / "gov").string()}, {"roleSetId", "single"}})
                .dump(),
            R"([{"repository":"app","branch":"feat/login","trunk":"main","trunkSource":"default"}])");

  auto arguments = launch_arguments(id);
  // Replaces the plan's feat/login for this repository, so the expectations below can tell the
  // requested branch from the proposed one.
  arguments["branches"] = {{{"repository", "app"}, {"branch", "feature/login"}}};
  // Zero is a real value here: it must reach the engine as "--review-rounds 0" and not be taken
  // for a missing setting.
  arguments["reviewRounds"] = 0;
  const json launched = ok("development_launch", arguments);
  // The slot's folder is the branch name with its slash turned into a dash, so feature/login lives
  // in .worktrees/app/feature-login.
  const auto slot = m_root / ".worktrees" / "app" / "feature-login";
  const auto gov_slot = m_root / ".worktrees" / "gov" / "gov-login";
  ASSERT_EQ(launched["threads"].size(), 1u);
  const std::string thread = launched["threads"][0]["id"];
  EXPECT_EQ(launched["threads"][0]["name"], "Developer Login with passkeys");
  // Comparing the dumped text also fixes the order of roots and keys: the governance root comes
  // first, and the governed one carries the requested branch.
  EXPECT_EQ(launched["development"]["roots"].dump(),
            json::array({{{"repo", (m_root / "gov").string()}, {"worktree", gov_slot.string()}, {"role", "governance"},
                          {"branch", "gov/login"}},
                         {{"repo", (m_root / "app").string()}, {"worktree", slot.string()}, {"role", "governed"},
                          {"branch", "feature/login"}}})
                .dump());
  EXPECT_EQ(launched["development"]["threads"][0]["instructions"],
            (m_engine.folder() / "scenario" / "instructions" / thread / "dev.md").string());
  EXPECT_EQ(launched["problems"].dump(), R"([{"file":"roles.yaml","what":"aviso","message":"old"}])");
  // The log joins arguments with spaces, so the title appears unquoted although it contains
  // spaces.
  EXPECT_EQ(m_engine.calls_of("launch-plan").back(),
            "launch-plan --json -d " + (m_root / "gov").string() + " --set single --id " + id +
                " --title Login with passkeys");
  // The whole list is compared, not just its last entry, so asking for the instructions twice
  // would fail. The thread id and both slots must already be known when this call is made.
  EXPECT_EQ(m_engine.calls_of("launch-instructions"),
            std::vector<std::string>{"launch-instructions --json -d " + (m_root / "gov").string() +
                                     " --set single --threads dev=" + thread + " --worktree gov=" + gov_slot.string() +
                                     ",app=" + slot.string() + " --review-rounds 0"});
  // The new branch starts at the remote trunk: the slot's HEAD is the commit of origin/main.
  EXPECT_EQ(git_ok(slot, {"rev-parse", "HEAD"}), git_ok(m_root / "app", {"rev-parse", "origin/main"}));
  EXPECT_EQ(projects::machine::load("p").value()->thread_ids, std::vector<std::string>{thread});
  // The answer must equal the record on disk, so the window and a later reload see the same
  // development.
  EXPECT_EQ(launched["development"], json::parse(git::testing::read_file(m_home.path() / "developments" / (id + ".json"))));

  EXPECT_EQ(ok("development_trunks", {{"projectId", "p"}, {"developmentId", id}}).dump(),
            R"([{"repo":")" + (m_root / "app").string() + R"(","trunk":"main","trunkSource":"default"}])");
  EXPECT_EQ(refused("development_launch", launch_arguments(id)),
            "developmentAlreadyLaunched: development '" + id + "' is already launched.");
}

// Each case must be refused with its exact message and must leave no branch and no thread record
// behind.
TEST_F(DevelopmentCommands, RefusalsBeforeAnythingIsCreated) {
  const auto id = create();
  // This record sits in the catalog, but project "p" does not list it, which makes it a
  // development that exists and belongs elsewhere.
  write_file(m_home.path() / "developments" / "stray.json", R"({"id":"stray","name":"S"})");
  const auto before = branches();
  struct Case {
    std::string name;
    // Holds only the keys that differ from the basic launch request.
    json change;
    std::string refusal;
  };
  // In the unknown repositories case "gov" does exist, but as the governance root, so neither name
  // counts as governed and the list is refused as a whole.
  const Case cases[] = {
      {"no governed repository", {{"repositories", json::array()}},
       "developmentPlanUnusable: the development '" + id +
           "' cannot be launched: no governed repository was chosen: a development mounts at least one"},
      {"unknown repositories", {{"repositories", {"nope", "gov"}}},
       "developmentRepositoriesUnknown: the development '" + id +
           "' cannot be launched: none of the repositories named ([\"nope\", \"gov\"]) is a governed root of this plan, "
           "which declares [\"app\"]"},
      {"another project's development", {{"developmentId", "stray"}},
       "developmentPlanUnusable: the development 'stray' cannot be launched: it does not belong to the project 'p'"},
      {"no such development", {{"developmentId", "gone"}},
       "developmentMissing: development 'gone' does not exist in this installation."},
      {"no such project", {{"projectId", "q"}}, "projectMissing: project 'q' does not exist in this installation."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto arguments = launch_arguments(id);
    // update overwrites whole top-level keys, so a case's repositories or ids replace the basic
    // ones and the rest of the request stays valid.
    arguments.update(c.change);
    EXPECT_EQ(refused("development_launch", arguments), c.refusal);
    EXPECT_EQ(branches(), before);
  }
  // The folder does not exist at all, so none of the refusals got as far as storing a thread.
  EXPECT_FALSE(fs::exists(m_home.path() / "threads"));
}

// Instructions are asked for late in the launch, and their failure becomes a problem in the answer
// and not a refusal: roots and threads stay.
TEST_F(DevelopmentCommands, FailedInstructionsStillLaunch) {
  const auto id = create();
  m_engine.scenario("launch-instructions", "mode", "fail");
  auto arguments = launch_arguments(id);
  // One known name is enough. "unknown" is passed over without a problem of its own, whereas a
  // list with no governed name at all is refused.
  arguments["repositories"] = {"app", "unknown"};
  const json launched = ok("development_launch", arguments);
  // The plan's own problem comes first and the instruction failure second; the size is checked
  // fatally because both are then read by index.
  ASSERT_EQ(launched["problems"].size(), 2u);
  EXPECT_EQ(launched["problems"][0]["what"], "aviso");
  EXPECT_EQ(launched["problems"][1].dump(),
            json({{"file", ""}, {"what", "instrucciones"},
                  {"message", "no role received its start-up instructions: the quillaret engine failed: `quillaret "
                              "launch-instructions` salió con 2: instructions refused. The launch stands; the loop "
                              "will not start on its own."}})
                .dump());
  EXPECT_FALSE(launched["development"]["threads"][0].contains("instructions"));
  // The two roots are the governance root and "app", so the unknown repository mounted nothing.
  EXPECT_EQ(launched["development"]["roots"].size(), 2u);
}

TEST_F(DevelopmentCommands, ProposeTheGovernanceRootFirst) {
  const auto id = create();
  const json launched = ok("development_launch", launch_arguments(id));
  const std::string app = (m_root / "app").string();
  EXPECT_EQ(refused("development_propose", {{"projectId", "p"}, {"developmentId", id}, {"repository", app},
                                            {"title", "  "}, {"body", ""}}),
            "proposalTitleEmpty: a proposal needs a title, so nothing was invoked.");
  // The governance root cannot be proposed by itself; it goes along with a governed one, as the
  // successful request below shows.
  EXPECT_EQ(refused("development_propose", {{"projectId", "p"}, {"developmentId", id},
                                            {"repository", (m_root / "gov").string()}, {"title", "T"}, {"body", ""}}),
            "developmentPlanUnusable: the development '" + id +
                "' cannot be launched: this development mounts no governed root for '" + (m_root / "gov").string() +
                "'");
  ::setenv("MQ_GH_TEXT", "https://example/pr/7", 1);
  // The trailing slash is deliberate: the path must still match the mounted root, which is stored
  // without it.
  const json proposal = ok("development_propose", {{"projectId", "p"}, {"developmentId", id}, {"repository", app + "/"},
                                                   {"title", "T"}, {"body", "B"}});
  ::unsetenv("MQ_GH_TEXT");
  EXPECT_EQ(proposal.dump(), R"({"output":"https://example/pr/7","governance":"https://example/pr/7"})");
  std::vector<json> calls;
  std::ifstream log(m_home.path() / "gh.jsonl");
  for (std::string line; std::getline(log, line);) calls.push_back(json::parse(line)["argv"]);
  // Two calls in total, so neither of the refusals above reached gh.
  ASSERT_EQ(calls.size(), 2u);
  // The governance pull request comes first and takes its text from the commits through --fill;
  // only the governed one carries the given title and body and names the trunk as its base.
  EXPECT_EQ(calls[0], json({"pr", "create", "--head", "gov/login", "--fill"}));
  EXPECT_EQ(calls[1], json({"pr", "create", "--base", "main", "--head", "feat/login", "--title", "T", "--body", "B"}));
  // The remote-tracking branch exists only once the branch has been pushed, which proposing must
  // therefore have done.
  EXPECT_EQ(git_ok(m_root / "app", {"branch", "-r", "--list", "origin/feat/login"}), "  origin/feat/login\n");
}

// A development that was never launched is gone when the command returns; a launched one is
// queued, and its result arrives later as an event.
TEST_F(DevelopmentCommands, DeleteAtOnceOrOnTheWorker) {
  m_app.app().get<DeleteQueue>().install(start_delete_worker(m_app.app()));
  const auto unlaunched = create("never launched");
  const auto before = m_app.shell().events().size();
  EXPECT_EQ(call("development_delete", json({{"projectId", "p"}, {"developmentId", unlaunched}}).dump()), "ok null");
  EXPECT_FALSE(fs::exists(m_home.path() / "developments" / (unlaunched + ".json")));
  ASSERT_EQ(m_app.shell().events().size(), before + 1);
  EXPECT_EQ(m_app.shell().events().back().event, "projects_changed");
  // An id shaped like a path gets the same answer as any unknown one, so it does not lead out of
  // the catalog folder.
  EXPECT_EQ(refused("development_delete", {{"projectId", "p"}, {"developmentId", "../x"}}),
            "developmentMissing: development '../x' does not exist in this installation.");

  const auto id = create();
  const json launched = ok("development_launch", launch_arguments(id));
  const std::string slot = launched["development"]["roots"][1]["worktree"];
  // An untracked file is enough to make the slot dirty, while the merge check below still reports
  // merged with 0 ahead, since nothing was committed.
  write_file(fs::path(slot) / "work.txt", "unsaved");
  EXPECT_EQ(ok("development_dirty_check", {{"developmentId", id}})[1]["dirty"], true);
  EXPECT_EQ(ok("development_merge_check", {{"developmentId", id}})[1].dump(),
            json({{"repo", (m_root / "app").string()}, {"merged", true}, {"ahead", 0}, {"branch", "feat/login"},
                  {"into", "main"}, {"unknown", nullptr}, {"gone", false}})
                .dump());
  // Waits up to 3000 times 10 ms, about 30 seconds, for the worker. The events are read from the
  // start each time, so count is a running total and the second deletion's payload is at index 1.
  // On a timeout the list is empty, which the callers' size checks catch.
  const auto finished = [&](std::size_t count) {
    for (int waited = 0; waited < 3000; ++waited) {
      std::vector<std::string> payloads;
      for (const auto& event : m_app.shell().events()) {
        if (event.event == "development_delete_finished") payloads.push_back(event.payload.dump());
      }
      if (payloads.size() >= count) return payloads;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::vector<std::string>{};
  };
  // "ok null" only says that the job was queued. Without confirmDirty the worker then stops at the
  // unsaved file, and the refusal shows up as "ok":false in the event.
  EXPECT_EQ(call("development_delete", json({{"projectId", "p"}, {"developmentId", id}}).dump()), "ok null");
  ASSERT_EQ(finished(1).size(), 1u);
  EXPECT_EQ(finished(1)[0], R"({"id":")" + id + R"(","ok":false,"leftBehind":[],"threadIds":[]})");
  EXPECT_TRUE(fs::exists(slot));

  // Accepting the same id again also shows that the failed job gave its reservation back.
  EXPECT_EQ(call("development_delete",
                 json({{"projectId", "p"}, {"developmentId", id}, {"confirmDirty", true}}).dump()),
            "ok null");
  ASSERT_EQ(finished(2).size(), 2u);
  const auto done = json::parse(finished(2)[1]);
  EXPECT_EQ(done["ok"], true) << done.dump();
  EXPECT_EQ(done["threadIds"], json::array({launched["threads"][0]["id"]}));
  EXPECT_FALSE(fs::exists(slot));
  EXPECT_FALSE(fs::exists(m_home.path() / "developments" / (id + ".json")));
  // Empty because both developments of this test are gone, the unlaunched one included.
  EXPECT_TRUE(projects::machine::load("p").value()->development_ids.empty());
}

// Covers the queue in three states: with no worker, with a queue nobody reads, and with the real
// worker.
TEST_F(DevelopmentCommands, OneWorkerServesEveryKindInOrder) {
  const auto id = create();
  ok("development_launch", launch_arguments(id));
  const auto thread = [&](const std::string& name) -> std::string {
    return ok("thread_create", {{"name", name}, {"description", ""}, {"agentProfileId", "p"},
                                {"repos", json::array({json::array({(m_root / "app").string(), "governed"})})}, {"branch", nullptr}})["id"];
  };
  const auto first = thread("First");
  const auto last = thread("Last");
  // Leaves out the confirmations, which is enough here: these requests are either refused or
  // queued where nobody runs them.
  const json remove_development = {{"projectId", "p"}, {"developmentId", id}};
  const json remove_orphans = {{"projectId", "p"},      {"paths", json::array()}, {"confirmDirty", false},
                               {"confirmUnmerged", false}, {"confirmStopSessions", false}};
  // The second round matters: had the first refusal left a reservation behind, the answer would
  // change to "already being deleted".
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(refused("development_delete", remove_development),
              "notImplemented: not implemented yet: the deletion worker is not running");
    EXPECT_EQ(refused("worktrees_orphans_remove", remove_orphans),
              "notImplemented: not implemented yet: the deletion worker is not running");
  }

  // A queue that nobody serves yet: what was queued stays reserved.
  m_app.app().get<DeleteQueue>().install(JobSender(std::make_shared<JobChannel>()));
  EXPECT_EQ(call("development_delete", remove_development.dump()), "ok null");
  EXPECT_EQ(refused("development_delete", remove_development),
            "developmentAlreadyDeleting: development '" + id + "' is already being deleted.");
  EXPECT_EQ(call("worktrees_orphans_remove", remove_orphans.dump()), "ok null");
  EXPECT_EQ(refused("worktrees_orphans_remove", remove_orphans),
            "orphansAlreadyRemoving: the orphan worktrees of project 'p' are already being removed.");
  // Those jobs go with that queue; their reservations are given back by hand.
  m_app.app().get<developments::destroy::Deleting>().release(id);
  // Orphan removals are reserved by project, hence "p", while deletions are reserved by
  // development id.
  m_app.app().get<worktrees::orphans::Removing>().release("p");

  m_app.app().get<DeleteQueue>().install(start_delete_worker(m_app.app()));
  const auto delete_thread = [&](const std::string& thread_id) {
    return call("thread_delete", json({{"id", thread_id}, {"confirmDirty", true}, {"confirmUnmerged", true}}).dump());
  };
  // The three jobs are queued back to back without waiting, the development's between two threads,
  // so the order in which they finish says something about the queue.
  EXPECT_EQ(delete_thread(first), "ok null");
  EXPECT_EQ(call("development_delete", json({{"projectId", "p"}, {"developmentId", id}, {"confirmDirty", true},
                                             {"confirmUnmerged", true}})
                                           .dump()),
            "ok null");
  EXPECT_EQ(delete_thread(last), "ok null");
  std::vector<std::string> ends;
  for (int waited = 0; waited < 3000 && ends.size() < 3; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The list is rebuilt on each pass, since the events are read again from the start and would
    // otherwise be counted twice.
    ends.clear();
    for (const auto& event : m_app.shell().events()) {
      if (event.event.ends_with("_delete_finished")) ends.push_back(event.event + " " + event.payload["id"].get<std::string>());
    }
  }
  // The finishing order equals the queuing order across both kinds of job. Separate workers for
  // threads and developments could not promise that.
  EXPECT_EQ(ends, (std::vector<std::string>{"thread_delete_finished " + first, "development_delete_finished " + id,
                                            "thread_delete_finished " + last}));
  EXPECT_TRUE(m_app.app().get<developments::destroy::Deleting>().reserve(id).has_value()) << "the id is free again";
}

}  // namespace
}  // namespace mq::commands
