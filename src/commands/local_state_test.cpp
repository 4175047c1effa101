// Black-box tests of the local-state commands through the dispatcher: request in, answer out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lib/testing/headless_app.h"
#include "threads/registry.h"

namespace mq::commands {
namespace {

namespace stdfs = std::filesystem;

// Points QUILLARET_HOME at a scratch folder for the length of one test, so commands find only the
// state that the test itself wrote. The app is a member and is therefore built before SetUp runs;
// the tests work only while the folder is looked up when a command runs, not when the app is
// constructed. GoogleTest makes a new fixture object for each test, so no app state carries over
// between tests.
class LocalStateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string because setenv may invalidate the pointer getenv returned,
    // and the null check matters because a std::string cannot be built from null.
    if (const char* old = std::getenv("QUILLARET_HOME")) m_old_home = old;
    // The process id keeps test binaries running side by side apart. Tests within one process
    // share the folder name, which is why it is emptied on both sides of each test.
    m_home = stdfs::temp_directory_path() / ("mq-localstate-" + std::to_string(::getpid()));
    stdfs::remove_all(m_home);
    stdfs::create_directories(m_home);
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
  }
  void TearDown() override {
    stdfs::remove_all(m_home);
    ::setenv("QUILLARET_HOME", m_old_home.c_str(), 1);
  }
  // Folds outcome and JSON into one string, such as "ok null", so a single comparison checks both,
  // down to key order and number format.
  std::string call(std::string_view name, std::string_view arguments = "{}") {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }

  stdfs::path m_home;
  std::string m_old_home;
  lib::testing::HeadlessApp m_app;
};

TEST_F(LocalStateCommands, AnswerAsTheWindowExpects) {
  stdfs::create_directories(m_home / "root");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before any command reads it.
  std::ofstream(m_home / "root" / "a.md") << "# A";
  const std::string root = (m_home / "root").string();
  // The arguments and the answer own their text because some rows are joined from root at run
  // time; a string_view of such a temporary would dangle.
  struct Case {
    std::string_view command;
    std::string arguments;
    std::string answer;
  };
  // The rows form one sequence on one app, so their order matters: language_get answers an empty
  // id until language_set has stored "es", and the panel size saved as 240 comes back as 240.0.
  // The unknown preference "z" survives its round trip.
  const Case cases[] = {
      {"language_load", R"({"id":"xx"})",
       R"(err {"data":{"0":"xx"},"kind":"languageNotFound","leftBehind":[],"message":"there is no language pack 'xx'"})"},
      {"language_get", "{}", R"(ok {"id":""})"},
      {"language_set", R"({"id":"es"})", "ok null"},
      {"language_get", "{}", R"(ok {"id":"es"})"},
      {"languages_list", "{}", "ok []"},
      {"ui_state_load", "{}", R"(ok {"panelSizes":{},"tabs":{}})"},
      {"ui_state_save", R"({"state":{"panelSizes":{"rail":240}}})", "ok null"},
      {"ui_state_load", "{}", R"(ok {"panelSizes":{"rail":240.0},"tabs":{}})"},
      {"preferences_load", "{}", R"(ok {"kestruneExeMissing":false,"ombriskClientTokenPathMissing":false})"},
      {"preferences_save", R"({"preferences":{"terminalShell":"/bin/zsh","z":1}})", "ok null"},
      {"preferences_load", "{}",
       R"(ok {"kestruneExeMissing":false,"terminalShell":"/bin/zsh","ombriskClientTokenPathMissing":false,"z":1})"},
      {"fs_list", R"({"root":")" + root + R"(","path":""})", R"(ok [{"path":"a.md","name":"a.md","isDir":false}])"},
      {"fs_read", R"({"root":")" + root + R"(","path":"a.md"})", R"(ok {"content":"# A"})"},
      {"fs_write", R"({"root":")" + root + R"(","path":"a.md","content":"# B"})", "ok null"},
      {"fs_read", R"({"root":")" + root + R"(","path":"../x"})",
       R"(err {"data":{"0":"../x","1":")" + root +
           R"("},"kind":"pathOutsideRoot","leftBehind":[],"message":"'../x' is outside the root ')" + root +
           R"(' and will not be touched"})"},
      {"diagnostics_days", "{}", "ok []"},
      {"diagnostics_read", R"({"day":"../x"})", R"(ok {"lines":[],"total":0,"offset":0,"missing":true})"},
      {"diagnostics_record", R"({"records":[{"kind":"paint","data":{"a":1}}]})", "ok null"},
      {"pick_folder", "{}", R"(ok {"path":null})"},
      {"pick_file", R"({"extensions":["md"]})", "ok null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
    // EXPECT lets the remaining rows run after a mismatch, and the trace above tells which row
    // failed.
    EXPECT_EQ(call(c.command, c.arguments), c.answer);
  }
}

TEST_F(LocalStateCommands, RestoringLanguagesSeedsOnlyWhatIsMissing) {
  const std::string first = call("languages_restore_defaults");
  // Only the start is compared, so further languages may follow "en" and "es" without breaking the
  // test. The second call then restores nothing, because the first has already put everything in
  // place.
  EXPECT_TRUE(first.starts_with(R"(ok {"restored":["en","es")")) << first;
  EXPECT_EQ(call("languages_restore_defaults"), R"(ok {"restored":[]})");
  const std::string listed = call("languages_list");
  EXPECT_NE(listed.find(R"({"id":"es","name":"Español","shipped":true})"), std::string::npos) << listed;
}

// Leaves out "description" and adds an unknown "zeta", so the answers can show the first filled in
// as empty and the second kept. Both arguments are pasted in without escaping and must hold no
// quotes or backslashes.
std::string thread_record(std::string_view id, std::string_view created) {
  return R"({"id":")" + std::string(id) + R"(","name":"N","roots":[],"agentProfileId":"p","createdAt":")" +
         std::string(created) + R"(","zeta":true})";
}

TEST_F(LocalStateCommands, CatalogReloadAnswersTheThreadsAnnouncesChangesAndWarnsForBrokenFiles) {
  const auto folder = m_home / "threads";
  stdfs::create_directories(folder);
  std::ofstream(folder / "t2.json") << thread_record("t2", "2026-01-01T00:00:00Z");
  // A lone brace is cut-off JSON. The file stays in place for all the steps, so each reload must
  // repeat the warning and still answer with the readable threads.
  std::ofstream(folder / "bad.json") << "{";
  const std::string t1 = R"({"id":"t1","name":"N","description":"","roots":[],"agentProfileId":"p","createdAt":"2026-01-02T00:00:00Z","zeta":true})";
  const std::string t2 = R"({"id":"t2","name":"N","description":"","roots":[],"agentProfileId":"p","createdAt":"2026-01-01T00:00:00Z","zeta":true})";
  const std::string warning = "[catalog] 'bad' could not be read: EOF while parsing an object at line 1 column 1\n";
  struct Step {
    std::string_view name;
    std::function<void()> change;
    std::string answer;
    std::vector<std::string> events;
  };
  // Each step starts from the files and the registry that the step before it left behind. The
  // first announces t2 because the registry was still empty, and the second finds no difference
  // and expects no event. Once t1 is added it is listed after t2, matching createdAt and not the
  // order of the ids.
  const Step steps[] = {
      {"first reload", [] {}, "ok [" + t2 + "]", {R"(catalog_changed {"threadIds":["t2"]})"}},
      {"nothing changed", [] {}, "ok [" + t2 + "]", {}},
      {"one added", [&] { std::ofstream(folder / "t1.json") << thread_record("t1", "2026-01-02T00:00:00Z"); },
       "ok [" + t2 + "," + t1 + "]", {R"(catalog_changed {"threadIds":["t1"]})"}},
      {"one deleted by hand", [&] { stdfs::remove(folder / "t2.json"); }, "ok [" + t1 + "]",
       {R"(catalog_changed {"threadIds":["t2"]})"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    // The shell's event list keeps growing over the steps, so its size before the reload marks
    // where this step's events begin.
    const auto before = m_app.shell().events().size();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call("catalog_reload"), step.answer);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), warning);
    std::vector<std::string> events;
    const auto emitted = m_app.shell().events();
    for (auto i = before; i < emitted.size(); ++i) events.push_back(emitted[i].event + " " + emitted[i].payload.dump());
    EXPECT_EQ(events, step.events);
  }
}

TEST_F(LocalStateCommands, UiStateLoadKeepsOnlyTheTabsOfThreadsTheRegistryHolds) {
  const auto folder = m_home / "threads";
  stdfs::create_directories(folder);
  // The creation time is just "c", and the record still loads, as the kept tab at the end shows.
  std::ofstream(folder / "t1.json") << thread_record("t1", "c");
  std::ofstream(folder / "kept.md") << "k";
  const std::string file = (folder / "kept.md").string();
  const std::string tabs = R"("tabs":{"t1":{"files":[{"root":"/","path":")" + file + R"("}]},"gone":{"files":[]}})";
  // The saved state names the thread "gone" in three places. Loading drops it as active thread and
  // as tab but keeps its run roots.
  ASSERT_EQ(call("ui_state_save", R"({"state":{"activeThread":"gone",)" + tabs + R"(,"runRoots":{"gone":{"build":"/r"}}}})"),
            "ok null");
  // The registry is empty until a reload: every tab goes.
  EXPECT_EQ(call("ui_state_load"), R"(ok {"panelSizes":{},"tabs":{},"runRoots":{"gone":{"build":"/r"}}})");
  // The tab of t1 returns after this reload without a second save, so the load before it filtered
  // only its answer and left the saved tabs alone.
  ASSERT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().reload(folder));
  EXPECT_EQ(call("ui_state_load"),
            R"(ok {"panelSizes":{},"tabs":{"t1":{"files":[{"root":"/","path":")" + file +
                R"("}]}},"runRoots":{"gone":{"build":"/r"}}})");
}

}  // namespace
}  // namespace mq::commands
