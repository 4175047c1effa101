// Black-box tests of the local-state commands through the dispatcher: request in, answer out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "lib/testing/headless_app.h"

namespace mq::commands {
namespace {

namespace stdfs = std::filesystem;

class LocalStateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("QUILLARET_HOME")) m_old_home = old;
    m_home = stdfs::temp_directory_path() / ("mq-localstate-" + std::to_string(::getpid()));
    stdfs::remove_all(m_home);
    stdfs::create_directories(m_home);
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
  }
  void TearDown() override {
    stdfs::remove_all(m_home);
    ::setenv("QUILLARET_HOME", m_old_home.c_str(), 1);
  }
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
  std::ofstream(m_home / "root" / "a.md") << "# A";
  const std::string root = (m_home / "root").string();
  struct Case {
    std::string_view command;
    std::string arguments;
    std::string answer;
  };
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
    EXPECT_EQ(call(c.command, c.arguments), c.answer);
  }
}

TEST_F(LocalStateCommands, RestoringLanguagesSeedsOnlyWhatIsMissing) {
  const std::string first = call("languages_restore_defaults");
  EXPECT_TRUE(first.starts_with(R"(ok {"restored":["en","es")")) << first;
  EXPECT_EQ(call("languages_restore_defaults"), R"(ok {"restored":[]})");
  const std::string listed = call("languages_list");
  EXPECT_NE(listed.find(R"({"id":"es","name":"Español","shipped":true})"), std::string::npos) << listed;
}

}  // namespace
}  // namespace mq::commands
