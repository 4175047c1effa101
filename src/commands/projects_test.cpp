// Black-box tests of the project commands through the dispatcher: request in, answer and events out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "lib/testing/headless_app.h"
#include "projects/machine.h"
#include "projects/store.h"

namespace mq::commands {
namespace {

namespace stdfs = std::filesystem;
using git::testing::write_file;

// Each test sends commands by name to a headless app and compares the answers and the emitted
// events as exact text, so JSON key order and spacing are part of what is checked. Folders are
// written to disk first, since opening a project reads the declaration found there. State builds
// up within a test: later calls depend on what earlier ones opened, closed or moved, so the steps
// cannot be reordered.
class ProjectCommands : public ::testing::Test {
 protected:
  // Folds the resolved flag into the text, so one comparison covers both outcome and payload: a
  // command with nothing to return gives "ok null", and a refusal gives "err " followed by its
  // JSON.
  std::string call(std::string_view name, const std::string& arguments = "{}") {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }
  // Events pile up in the shell for the whole test, so a caller records the count before acting
  // and passes it here to see just what followed. With nothing new the list is empty.
  std::vector<std::string> events_since(std::size_t from) {
    std::vector<std::string> out;
    const auto emitted = m_app.shell().events();
    for (auto i = from; i < emitted.size(); ++i) out.push_back(emitted[i].event + " " + emitted[i].payload.dump());
    return out;
  }
  // Writes the declaration without opening the project. The name and id go into the JSON
  // unescaped, so they must hold no quotes or backslashes.
  stdfs::path folder(const std::string& name, const std::string& id) {
    const auto root = m_home.path() / name;
    write_file(projects::store::declaration_path(root), R"({"id":")" + id + R"(","name":")" + name + R"("})");
    return root;
  }
  // Builds the expected answer for a project with no externals, threads or developments. The name
  // comes from the last path component, which matches because folder() uses one name for both the
  // directory and the declaration.
  std::string project(const stdfs::path& root, const std::string& id, bool open = true) {
    return R"({"id":")" + id + R"(","name":")" + root.filename().string() + R"(","description":"","root":")" +
           root.string() + R"(","externals":[],"open":)" + (open ? "true" : "false") +
           R"(,"threadIds":[],"developments":[]})";
  }

  // Declared before m_app, so the temporary home is built first and removed last.
  git::testing::TempHome m_home;
  lib::testing::HeadlessApp m_app;
};

TEST_F(ProjectCommands, OpenListCloseAndDelete) {
  const auto a = folder("a", "pa");
  const auto b = folder("b", "pb");
  const std::string root_a = R"({"root":")" + a.string() + R"("})";
  EXPECT_EQ(call("project_open", root_a), "ok " + project(a, "pa"));
  // Counting from 0 works here because the open above is the first command this app has received.
  EXPECT_EQ(events_since(0), std::vector<std::string>{R"(projects_changed {"projectIds":["pa"]})"});
  EXPECT_EQ(call("project_open", R"({"root":")" + b.string() + R"("})"), "ok " + project(b, "pb"));
  EXPECT_EQ(call("projects_list"), "ok [" + project(a, "pa") + "," + project(b, "pb") + "]");

  // A folder gone while open is left out of the list and can still be closed.
  stdfs::remove_all(b);
  EXPECT_EQ(call("projects_list"), "ok [" + project(a, "pa") + "]");
  const auto before = m_app.shell().events().size();
  EXPECT_EQ(call("project_close", R"({"id":"pb","confirmLive":false})"), "ok null");
  EXPECT_EQ(events_since(before), std::vector<std::string>{R"(projects_changed {"projectIds":["pb"]})"});
  // An unknown id is refused even with confirmLive set, and the error is an object with a kind and
  // a message.
  EXPECT_EQ(call("project_close", R"({"id":"nobody","confirmLive":true})"),
            R"(err {"data":{"0":"nobody"},"kind":"projectMissing","leftBehind":[],"message":"project 'nobody' does not exist in this installation."})");

  // Closing does not drop pb from the recent projects. It is listed with missing set because its
  // folder was removed above. A substring search leaves the other entries and their order open.
  const auto recent = call("projects_recent");
  EXPECT_NE(recent.find(R"({"id":"pb","name":"b","root":")" + b.string() + R"(","missing":true})"), std::string::npos)
      << recent;

  // Replacing zero characters at the position of threadIds inserts the view just before it. The
  // null trunk adds no key to the answer.
  EXPECT_EQ(call("project_update", R"({"id":"pa","view":"folders","trunk":null})"),
            "ok " + project(a, "pa").replace(project(a, "pa").find(R"("threadIds")"), 0, R"("view":"folders",)"));
  // An argument that cannot be parsed answers with a bare JSON string, unlike the error object of
  // a missing project.
  EXPECT_EQ(call("project_update", R"({"id":"pa","view":"tree"})"),
            R"(err "invalid args `view` for command `project_update`: unknown variant `tree`, expected `flat` or `folders`")");

  // Even with deleteFiles set, only the project's own directory goes: the user's file beside it
  // must survive.
  write_file(a / "keep.txt", "x");
  EXPECT_EQ(call("project_delete", R"({"id":"pa","deleteFiles":true})"), "ok null");
  EXPECT_FALSE(stdfs::exists(a / ".morvaquentis"));
  EXPECT_TRUE(stdfs::exists(a / "keep.txt"));
  EXPECT_EQ(call("projects_list"), "ok []");
}

// Two folders declare the same id. The second open still resolves, but the copy is reported as not
// open and duplicateOf names the folder opened first.
TEST_F(ProjectCommands, OpeningACopyAnnouncesItsId) {
  const auto a = folder("a", "p");
  const auto copy = folder("copy", "p");
  ASSERT_EQ(call("project_open", R"({"root":")" + a.string() + R"("})").substr(0, 2), "ok");
  const auto before = m_app.shell().events().size();
  const auto answer = call("project_open", R"({"root":")" + copy.string() + R"("})");
  // The fragment spans neighbouring keys, so it also fixes duplicateOf as the key right after
  // developments.
  EXPECT_NE(answer.find(R"("open":false,"threadIds":[],"developments":[],"duplicateOf":")" + a.string() + "\""),
            std::string::npos)
      << answer;
  // The event carries the shared id, so it reads the same as for the folder opened first.
  EXPECT_EQ(events_since(before), std::vector<std::string>{R"(projects_changed {"projectIds":["p"]})"});
}

// The projects are saved straight into the machine store with roots that are not created on disk,
// since moving a thread needs only the stored records.
TEST_F(ProjectCommands, MovingAThreadAnnouncesTheProjectsItLeftAndJoined) {
  auto one = projects::machine::fresh("one", "/one");
  one.thread_ids = {"t"};
  ASSERT_TRUE(projects::machine::save(one));
  ASSERT_TRUE(projects::machine::save(projects::machine::fresh("two", "/two")));
  struct Case {
    std::string arguments;
    std::string answer;
    std::string event;
  };
  // The rows run in order, each starting where the last one ended. Thread t begins in one, so the
  // first move lists one and two. Repeating it leaves and joins two, which is listed twice.
  // Omitting projectId releases t from two, and the explicit null then finds nothing to leave but
  // still emits an event with an empty list.
  const Case cases[] = {
      {R"({"threadId":"t","projectId":"two"})", "ok null", R"(projects_changed {"projectIds":["one","two"]})"},
      {R"({"threadId":"t","projectId":"two"})", "ok null", R"(projects_changed {"projectIds":["two","two"]})"},
      {R"({"threadId":"t"})", "ok null", R"(projects_changed {"projectIds":["two"]})"},
      {R"({"threadId":"t","projectId":null})", "ok null", R"(projects_changed {"projectIds":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const auto before = m_app.shell().events().size();
    EXPECT_EQ(call("project_move_thread", c.arguments), c.answer);
    EXPECT_EQ(events_since(before), std::vector<std::string>{c.event});
  }
  // The first 40 characters end inside the kind, right after "proj", so the data is checked in
  // full and the message not at all.
  EXPECT_EQ(call("project_move_thread", R"({"threadId":"t","projectId":"nowhere"})").substr(0, 40),
            R"(err {"data":{"0":"nowhere"},"kind":"proj)");
  // The third row released t and the refused move did not claim it again.
  EXPECT_EQ(call("projects_claimed_threads"), "ok []");
}

// The project is opened and answered as usual when the event cannot be emitted; the failure shows
// up only on stderr.
TEST_F(ProjectCommands, AFailedAnnouncementDoesNotFailTheCommand) {
  const auto a = folder("a", "p");
  m_app.shell().fail_emissions("window gone");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call("project_open", R"({"root":")" + a.string() + R"("})"), "ok " + project(a, "p"));
  // Reading the captured text also ends the capture, so it has to come after the command.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[projects] no se pudo anunciar el cambio: window gone\n");
}

// Three folders play different parts: governed is a project with engine state, plain is a project
// without it, and outside has engine state but is never opened as a project.
TEST_F(ProjectCommands, TopologyOfTheGovernanceRoot) {
  governance::testing::EngineStandIn engine;
  const auto governed = folder("governed", "pg");
  governance::testing::write_state(governed, R"({"stamp":"0.25.0"})");
  const auto plain = folder("plain", "pp");
  const auto outside = m_home.path() / "outside";
  governance::testing::write_state(outside, R"({"stamp":"0.25.0"})");
  for (const auto& root : {governed, plain}) {
    ASSERT_EQ(call("project_open", R"({"root":")" + root.string() + R"("})").substr(0, 2), "ok");
  }
  const auto file = (governed / "topology.yaml").string();
  // An empty answer marks a row that only prepares the next one and whose result is not compared.
  struct Case {
    std::string command;
    std::string arguments;
    std::string answer;
  };
  // Order matters. The first row must read the default before the second writes the file. The
  // project pp is refused until project_update adds outside as an external, after which the same
  // request succeeds and declares the topology in that external folder.
  const Case cases[] = {
      {"project_topology", R"({"projectId":"pg"})",
       R"(ok {"governanceRoot":")" + governed.string() + R"(","path":")" + file +
           R"(","present":false,"residence":"github","origin":"default","declared":null})"},
      {"project_topology_set", R"({"projectId":"pg","residence":"ombrisk"})",
       R"(ok {"topology":{"governanceRoot":")" + governed.string() + R"(","path":")" + file +
           R"(","present":true,"residence":"ombrisk","origin":"declared","declared":"ombrisk"},"created":true})"},
      {"project_topology_set", R"({"projectId":"pg","residence":"Github"})",
       R"(err "invalid args `residence` for command `project_topology_set`: unknown variant `Github`, expected `github` or `ombrisk`")"},
      {"project_topology", R"({"projectId":"pp"})",
       R"(ok {"governanceRoot":"","path":"","present":false,"residence":"github","origin":"default","declared":null})"},
      {"project_topology_set", R"({"projectId":"pp","residence":"github"})",
       R"(err {"data":{"project":"pp"},"kind":"noGovernanceRoot","leftBehind":[],"message":"no folder of this project is a governance repository, so there is nowhere to declare its topology."})"},
      {"project_update", R"({"id":"pp","externals":[")" + outside.string() + R"("]})", ""},
      {"project_topology_set", R"({"projectId":"pp","residence":"github"})",
       R"(ok {"topology":{"governanceRoot":")" + outside.string() + R"(","path":")" + (outside / "topology.yaml").string() +
           R"(","present":true,"residence":"github","origin":"declared","declared":"github"},"created":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.arguments);
    const auto answer = call(c.command, c.arguments);
    if (!c.answer.empty()) {
      EXPECT_EQ(answer, c.answer);
    }
  }
  // The later request with "Github" was rejected for its capital letter, so the file still holds
  // the value set before it.
  EXPECT_EQ(git::testing::read_file(governed / "topology.yaml"), "residence: ombrisk\n");
}

TEST_F(ProjectCommands, CreationAnnouncesTheNewProject) {
  governance::testing::EngineStandIn engine;
  const auto root = m_home.path() / "work";
  stdfs::create_directories(root);
  const auto answer = call("project_create", R"({"name":"demo","foundational":"req.md","root":")" + root.string() + R"("})");
  ASSERT_EQ(answer.substr(0, 2), "ok") << answer;
  const auto events = events_since(0);
  ASSERT_EQ(events.size(), 1u);
  // Only the event name is compared; the new project's id is left open.
  EXPECT_TRUE(events[0].starts_with("projects_changed")) << events[0];
  // Two spaces count as an empty URL, so the probe is refused with emptyUrl.
  EXPECT_EQ(call("project_repository_probe", R"({"url":"  "})"),
            R"(err {"data":{},"kind":"emptyUrl","leftBehind":[],"message":"this gesture needs the URL of a repository, and this one is blank."})");
}

}  // namespace
}  // namespace mq::commands
