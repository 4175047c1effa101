// Black-box tests, through the dispatcher, of prompt formalizing, the waiting-setup commands and
// task export and import.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "agents/profile.h"
#include "lib/testing/headless_app.h"

namespace mq::commands {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

const std::string fake_agent = std::string(MQ_SOURCE_DIR) + "/tests/standins/fake-agent";

// Binary mode keeps line endings as they are for exact comparisons. A file that cannot be opened
// reads as an empty string, which then fails against the expected text.
std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Gives each test a scratch tree in which "q" serves as QUILLARET_HOME and "home" as HOME, so a
// path starting with "~/" also lands inside it. The fake agent's profile goes in as a file and
// everything else passes through the dispatcher.
class OneShotCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    m_base = stdfs::temp_directory_path() / ("mq-one-shot-commands-" + std::to_string(::getpid()));
    stdfs::remove_all(m_base);
    stdfs::create_directories(m_base / "home");
    ::setenv("QUILLARET_HOME", (m_base / "q").c_str(), 1);
    ::setenv("HOME", (m_base / "home").c_str(), 1);
  }
  void TearDown() override { stdfs::remove_all(m_base); }
  std::string call(std::string_view name, std::string_view arguments = "{}") {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }
  // Writes the profile straight into the agents folder, where prompt_formalize loads it by the id
  // "fake". The mode reaches the agent through the MQ_ONESHOT variable and selects what it does.
  void save_agent(std::string_view mode) {
    agents::profile::AgentProfile p;
    p.id = "fake";
    p.name = "Fake";
    p.command = fake_agent;
    p.env = std::map<std::string, std::string>{{"MQ_ONESHOT", std::string(mode)}};
    p.one_shot = agents::profile::OneShot{{"{prompt}"}};
    stdfs::create_directories(m_base / "q" / "agents");
    std::ofstream(m_base / "q" / "agents" / "fake.json") << agents::profile::to_pretty_text(p);
  }
  // Tells from outside that a run is going on: its working folder has something in it. The
  // error_code overloads keep a folder that changes on the other thread from raising an exception
  // here.
  [[nodiscard]] bool attempt_running() const {
    std::error_code error;
    return stdfs::exists(m_base / "q" / "ui-state" / "formalize", error) &&
           !stdfs::is_empty(m_base / "q" / "ui-state" / "formalize", error);
  }

  stdfs::path m_base;
  lib::testing::HeadlessApp m_app;
};

TEST_F(OneShotCommands, FormalizeAnswersWithTheAgentsText) {
  // The blanks and the newline around the text are there to be trimmed; the answer holds just
  // "Clear prompt."
  save_agent("ok:  Clear prompt.\n");
  EXPECT_EQ(call("prompt_formalize", R"({"profileId":"fake","text":"do it","title":"T"})"),
            R"(ok {"text":"Clear prompt."})");
  // Blank text is refused before the profile is loaded. The 30 characters compared end inside the
  // kind, so only its beginning is checked.
  EXPECT_EQ(call("prompt_formalize", R"({"profileId":"fake","text":"   "})").substr(0, 30), R"(err {"data":{},"kind":"formali)");
  EXPECT_EQ(call("prompt_formalize", R"({"profileId":"nobody","text":"x"})").find(R"("kind":"profileNotFound")") !=
                std::string::npos,
            true);
}

TEST_F(OneShotCommands, OtherCommandsAnswerWhileARunIsInFlightAndAStopEndsIt) {
  save_agent("sleep:5");
  std::string first;
  // The thread writes its answer into first, which may be read only after join; both paths below
  // keep to that.
  std::thread running([&] { first = call("prompt_formalize", R"({"profileId":"fake","text":"do it"})"); });
  // Waits at most 3000 times 10 ms, about 30 seconds, for the run to show itself.
  for (int i = 0; i < 3000 && !attempt_running(); ++i) std::this_thread::sleep_for(10ms);
  if (!attempt_running()) {
    // The thread must be joined before FAIL returns from the test, since destroying a joinable
    // std::thread terminates the process.
    running.join();
    FAIL() << "no run started: " << first;
  }
  const auto started = std::chrono::steady_clock::now();
  EXPECT_NE(call("prompt_formalize", R"({"profileId":"fake","text":"again"})").find(R"("kind":"formalizeBusy")"),
            std::string::npos);
  // The import is bound to be refused; what counts is that it answers while the run is still
  // going. The limits of 3 and 4 seconds stay below the 5 in "sleep:5", so sitting out the agent's
  // sleep would fail them.
  EXPECT_EQ(call("tasks_import", R"({"project":"/p","content":"[]"})").substr(0, 4), "err ");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(call("prompt_formalize_stop"), R"(ok {"stopped":true})");
  running.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_NE(first.find(R"("kind":"formalizeStopped")"), std::string::npos) << first;
  EXPECT_FALSE(attempt_running());
  // With the run over there is nothing left to stop, which is an ordinary answer and not an error.
  EXPECT_EQ(call("prompt_formalize_stop"), R"(ok {"stopped":false})");
}

TEST_F(OneShotCommands, RepairSavesTheProfilePointedAtItsMarkers) {
  const std::string profile =
      R"({"id":"Hooked Agent","name":"H","command":"h","args":[],"resume":{"kind":"none"},)"
      R"("waitingSetup":{"file":".mq/waiting","workingFile":".mq/working","steps":[)"
      R"({"kind":"file","path":"~/.h/hook.sh","content":"touch .mq/waiting\n"}]}})";
  // Checking only reports: the step is unsatisfied, and its path is shown with "~" resolved to the
  // scratch home.
  const std::string checked = call("waiting_setup_check", R"({"profile":)" + profile + "}");
  EXPECT_EQ(checked, R"(ok {"profileReady":false,"steps":[{"describe":"Escribir ~/.h/hook.sh","satisfied":false,"path":")" +
                         (m_base / "home" / ".h" / "hook.sh").string() + R"("}],"verified":"unknown"})");
  const std::string repaired = call("waiting_setup_repair", R"({"profile":)" + profile + "}");
  ASSERT_EQ(repaired.substr(0, 3), "ok ") << repaired;
  const auto answer = nlohmann::json::parse(repaired.substr(3));
  // Saving turned the id "Hooked Agent" into "hooked-agent", which also names the profile's file.
  EXPECT_EQ(answer["profile"]["id"], "hooked-agent");
  EXPECT_EQ(answer["profile"]["waitingFile"], ".mq/waiting");
  EXPECT_EQ(answer["profile"]["workingFile"], ".mq/working");
  EXPECT_EQ(answer["status"]["profileReady"], true);
  EXPECT_EQ(answer["status"]["steps"][0]["satisfied"], true);
  EXPECT_TRUE(stdfs::exists(m_base / "q" / "agents" / "hooked-agent.json"));
  EXPECT_EQ(read_file(m_base / "home" / ".h" / "hook.sh"), "touch .mq/waiting\n");
}

TEST_F(OneShotCommands, ExportThroughTheSaveDialogAndImport) {
  const stdfs::path out = m_base / "export.json";
  // The dialog's answer has to be set before the call, because the export asks for a path while it
  // runs.
  m_app.shell().answer_dialogs(out.string());
  EXPECT_EQ(call("tasks_export", R"({"project":"/p","fileName":"tareas.json"})"),
            R"(ok {"path":")" + out.string() + R"(","count":0})");
  // ASSERT stops the test here if no dialog was shown, since the next line indexes the first one.
  ASSERT_EQ(m_app.shell().dialogs().size(), 1u);
  EXPECT_EQ(m_app.shell().dialogs()[0].suggested_name, "tareas.json");
  EXPECT_EQ(read_file(out), "{\n  \"format\": \"morvaquentis-tasks\",\n  \"version\": 1,\n  \"tasks\": []\n}\n");

  const std::string imported = call(
      "tasks_import",
      R"({"project":"/p","content":"{\"format\":\"morvaquentis-tasks\",\"version\":1,\"tasks\":[{\"title\":\"a\",\"state\":\"done\"}]}"})");
  ASSERT_EQ(imported.substr(0, 3), "ok ") << imported;
  // ordered_json keeps the keys in the order of the text. The plain json type sorts them, which
  // would put "added" first and defeat the check that "tasks" leads.
  const auto answer = nlohmann::ordered_json::parse(imported.substr(3));
  EXPECT_EQ(answer["added"], 1);
  EXPECT_EQ(answer["skipped"], 0);
  EXPECT_EQ(answer["tasks"][0]["state"], "done");
  EXPECT_EQ(answer.begin().key(), "tasks");

  // An empty answer stands for a cancelled dialog, which the export reports as a null success.
  m_app.shell().answer_dialogs(std::nullopt);
  EXPECT_EQ(call("tasks_export", R"({"project":"/p","fileName":"tareas.json"})"), "ok null");
  EXPECT_EQ(call("tasks_import", R"({"project":"/p","content":"{\"format\":1}"})"),
            R"(err {"data":{"0":"no es una exportación de tareas: «format» tiene que ser «morvaquentis-tasks»"},"kind":"tasksImportInvalid","leftBehind":[],"message":"no es una exportación de tareas: «format» tiene que ser «morvaquentis-tasks»"})");
}

}  // namespace
}  // namespace mq::commands
