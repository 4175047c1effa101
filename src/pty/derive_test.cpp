// The task-identifier derivation run in place: a temporary home with a thread record, a
// development record, the general task list and the engine stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "developments/model.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "pty/derive.h"
#include "tasks/store.h"
#include "threads/model.h"

namespace mq::pty::session {
namespace {

namespace fs = std::filesystem;
using git::testing::read_file;
using git::testing::write_file;
using json = nlohmann::json;

// F1 has two launchable tasks (T3 waits for T1); F2 none left; F3 has 33.
std::string state() {
  // M0 to M32 are all launchable, which makes one set large enough for the store to refuse it in
  // the obstacle test.
  json many = json::array();
  for (int i = 0; i < 33; ++i) many.push_back({{"id", "M" + std::to_string(i)}, {"status", "todo"}});
  // Just T1 and T4 carry a branch, so g1 leads to F1 alone, g2 to F2, and F3 can be reached by
  // name but not by branch.
  return json{{"features",
               {{{"id", "F1"},
                 {"tasks",
                  {{{"id", "T1"}, {"status", "todo"}, {"branch", "g1"}},
                   {{"id", "T2"}, {"status", "todo"}},
                   {{"id", "T3"}, {"status", "todo"}, {"dependsOn", {"T1"}}}}}},
                {{"id", "F2"}, {"tasks", {{{"id", "T4"}, {"status", "done"}, {"branch", "g2"}}}}},
                {{"id", "F3"}, {"tasks", many}}}}}
      .dump();
}

// Each test gets a home in which thread t1 belongs to development d1 and task 1 realizes it. The
// development record itself is left out of the setup: tests write it through develop(), since its
// branch, pieces and artifact decide which way the derivation goes.
class Derivation : public ::testing::Test {
 protected:
  // Also called from inside a test to put the files back, so it has to overwrite whatever is
  // there.
  void SetUp() override {
    governance::testing::write_state(m_gov.path(), state());
    threads::model::Thread own{.id = "t1", .name = "Login"};
    own.development_id = "d1";
    own.created_at = "2025-01-01T00:00:00Z";
    write_file(m_home.path() / "threads" / "t1.json", threads::model::to_json(own).dump());
    // Has no development, which makes it the thread for the first obstacle.
    threads::model::Thread loose{.id = "t2", .name = "Loose", .created_at = "2025-01-01T00:00:00Z"};
    write_file(m_home.path() / "threads" / "t2.json", threads::model::to_json(loose).dump());
    // The add line names no id; as the first task it becomes number 1, which the realized line and
    // identifiers() both count on.
    write_file(general(), R"({"op":"add","text":"Log in","by":"user","at":"2025-01-01T00:00:00Z"})"
                          "\n"
                          R"({"op":"realized","id":1,"development":"d1"})"
                          "\n");
  }

  fs::path general() const { return m_home.path() / "ui-state" / "tasks" / "app.jsonl"; }

  void develop(const std::string& branch, std::optional<std::vector<std::string>> pieces,
               std::optional<std::string> artifact) {
    developments::model::Development development{.id = "d1", .name = "Login"};
    // The governed root comes first and points to folders that are not used, so a derivation that
    // took the first root would not reach the engine's state in m_gov.
    development.roots = std::vector<developments::model::DevelopmentRoot>{
        {"/elsewhere/code", "/elsewhere/code-d1", threads::model::Role::governed, branch},
        {m_gov.path().string(), m_gov.path().string(), threads::model::Role::governance, branch}};
    development.pieces = std::move(pieces);
    development.artifact = std::move(artifact);
    development.created_at = "2025-01-01T00:00:00Z";
    write_file(m_home.path() / "developments" / "d1.json", developments::model::to_json(development).dump());
  }

  // Runs the derivation; answers what it warned.
  std::string derive(const std::string& thread) {
    ::testing::internal::CaptureStderr();
    // The variant without a thread of its own is used, so the warnings are complete when the
    // captured stderr is read.
    derive_identifiers_now(thread);
    return ::testing::internal::GetCapturedStderr();
  }

  // None means either that task 1 is missing or that it has no identifiers recorded.
  std::optional<std::vector<std::string>> identifiers() {
    for (const auto& task : tasks::load_at(general())) {
      if (task.id == 1) return task.identifiers;
    }
    return std::nullopt;
  }

  git::testing::TempHome m_home;
  git::testing::TempDir m_gov;
  governance::testing::EngineStandIn m_engine;
};

TEST_F(Derivation, TheLaunchableTasksOfTheOnePieceAreRecorded) {
  struct Case {
    const char* name;
    std::string branch;
    std::optional<std::vector<std::string>> pieces;
    std::optional<std::string> artifact;
    std::vector<std::string> asked;
  };
  const std::string at = " --json -d " + m_gov.path().string();
  // The order of preference, one step per case: recorded pieces win over the artifact (F1 is asked
  // for, not F3), an empty list counts as no pieces, and with neither the branch is looked up. The
  // last case therefore makes two engine calls, first listing the tasks to find F1 and then asking
  // for its pending ones.
  const std::vector<Case> cases = {
      {"the recorded piece", "g9", std::vector<std::string>{"F1"}, "F3", {"tasks --pending --id F1" + at}},
      {"empty pieces fall back to the artifact", "g9", std::vector<std::string>{}, "F1", {"tasks --pending --id F1" + at}},
      {"the piece of the branch", "g1", std::nullopt, std::nullopt, {"tasks --json -d " + m_gov.path().string(), "tasks --pending --id F1" + at}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the task list and so drops the identifiers the previous case recorded; without it,
    // a case that wrote nothing would still find T1 and T2.
    SetUp();
    develop(c.branch, c.pieces, c.artifact);
    m_engine.clear_scenario();
    const auto before = m_engine.calls_of("tasks").size();
    EXPECT_EQ(derive("t1"), "");
    const auto calls = m_engine.calls_of("tasks");
    EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), c.asked);
    EXPECT_EQ(identifiers(), (std::vector<std::string>{"T1", "T2"}));
  }
}

TEST_F(Derivation, AnObstacleIsWarnedAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::string thread;
    std::string branch;
    std::optional<std::vector<std::string>> pieces;
    std::optional<std::string> artifact;
    std::string warned;
  };
  const std::string head = "[tasks] no se derivan identificadores para el hilo '";
  // The cases follow the order of the checks in the derivation. F2 has just a finished task, so
  // nothing is launchable and nothing is warned. For the 33 identifiers the expected text is a
  // beginning, because the store's own error follows it.
  const std::vector<Case> cases = {
      {"no development", "t2", "g1", std::nullopt, std::nullopt, head + "t2': no pertenece a ningún development\n"},
      {"an unknown thread", "t9", "g1", std::nullopt, std::nullopt, head + "t9': no pertenece a ningún development\n"},
      {"two pieces, the engine not asked", "t1", "g1", std::vector<std::string>{"F1", "F2"}, std::nullopt,
       head + "t1': no declara artefacto y la rama 'g1' la declaran 2 piezas distintas (F1, F2): no se elige\n"},
      {"no task on the branch", "t1", "g7", std::nullopt, std::nullopt,
       head + "t1': no declara artefacto y ninguna tarea del modelo declara la rama 'g7'\n"},
      {"nothing launchable: silent", "t1", "g2", std::nullopt, "F2", ""},
      {"33 identifiers are refused", "t1", "g1", std::nullopt, "F3",
       "[tasks] no se pudieron afirmar los identificadores de la tarea 1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    develop(c.branch, c.pieces, c.artifact);
    const auto listed = read_file(general());
    const auto before = m_engine.calls_of("tasks").size();
    const auto warned = derive(c.thread);
    // Every string starts with an empty one, so the prefix test alone would let a warning through
    // in the silent case; comparing emptiness catches it.
    EXPECT_TRUE(warned.starts_with(c.warned) && (warned.empty() == c.warned.empty())) << warned;
    // Compares the whole file, so even an appended line that changes no identifier would fail the
    // test.
    EXPECT_EQ(read_file(general()), listed);
    // Pieces are set in the two-piece case alone, where the choice fails before any engine call.
    // Other cases may ask the engine and are not counted.
    if (c.pieces) {
      EXPECT_EQ(m_engine.calls_of("tasks").size(), before);
    }
  }
}

TEST_F(Derivation, NoDevelopmentRecordOrTaskIsWarned) {
  const std::string head = "[tasks] no se derivan identificadores para el hilo 't1': ";
  // No test step has written d1 yet: its task is found in the list, so the derivation gets as far
  // as reading the development and stops there.
  EXPECT_EQ(derive("t1"), head + "el development 'd1' no se pudo leer o no declara raíz de gobierno\n");
  // Replaces the list with one that has a task but no realized line. The development is written
  // next, so the missing link is the one obstacle left.
  write_file(general(), R"({"op":"add","text":"Other","by":"user"})"
                        "\n");
  develop("g1", std::nullopt, "F1");
  EXPECT_EQ(derive("t1"), head + "ninguna tarea de la lista anota el development 'd1'\n");
}

TEST_F(Derivation, AnEngineFailureIsWarnedWithThePiece) {
  // Naming the artifact skips the branch lookup, so the failing call is the one for launchable
  // tasks and the warning can name F1.
  develop("g1", std::nullopt, "F1");
  m_engine.scenario("tasks", "exit", "3");
  const auto warned = derive("t1");
  EXPECT_TRUE(warned.starts_with("[tasks] no se pudo derivar el conjunto lanzable de 'F1' para el hilo 't1': ")) << warned;
  // A failed engine call must leave the task without identifiers, not with an empty list.
  EXPECT_EQ(identifiers(), std::nullopt);
}

}  // namespace
}  // namespace mq::pty::session
