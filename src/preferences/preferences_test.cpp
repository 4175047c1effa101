// Tests of the preferences file: unknown keys, flags, unreadable files and what a save writes.
#include "preferences/preferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace mq::preferences {
namespace {

namespace fs = std::filesystem;

// Exercises load, save and with_missing_resolved on real files in a temporary folder. SetUp points
// QUILLARET_HOME at that folder, so preferences_path leads to the same place as file(). put_file
// plants the input, answer gives the record with its flags as JSON, and content reads back what
// save wrote.
std::string content(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("QUILLARET_HOME")) m_old_home = old;
    // The process id keeps test processes that run at the same time out of each other's folder.
    m_home = fs::temp_directory_path() / ("mq-prefs-" + std::to_string(::getpid()));
    // Clears what an earlier run may have left. The folder is not created here, so a test starts
    // with no file until it makes one.
    fs::remove_all(m_home);
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
  }
  void TearDown() override {
    fs::remove_all(m_home);
    ::setenv("QUILLARET_HOME", m_old_home.c_str(), 1);
  }
  fs::path file() const { return m_home / "ui-state" / "preferences.json"; }
  void put_file(const std::string& text) {
    fs::create_directories(file().parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // load opens it. Opening also truncates, so each case replaces the previous one's text.
    std::ofstream(file()) << text;
  }
  static std::string answer(const Preferences& p) { return util::json::write(to_json(with_missing_resolved(p))); }

  fs::path m_home;
  std::string m_old_home;
};

TEST_F(PreferencesTest, NoFileAnswersOnlyTheFlags) {
  EXPECT_EQ(answer(load()), R"({"kestruneExeMissing":false,"ombriskClientTokenPathMissing":false})");
}

// The null shell reads as absent, the stored false flag gives way to a computed true, and the keys
// inside x come out sorted.
TEST_F(PreferencesTest, UnknownKeysSurviveAndFlagsAreNeverWritten) {
  put_file(R"({"x": {"b": 1, "a": 2}, "kestruneExe": "/no/such/file", "terminalShell": null,
              "kestruneExeMissing": false, "ombriskDomains": []})");
  const Preferences loaded = load();
  EXPECT_EQ(answer(loaded),
            R"({"kestruneExe":"/no/such/file","kestruneExeMissing":true,)"
            R"("ombriskClientTokenPathMissing":false,"x":{"a":2,"b":1}})");
  ASSERT_TRUE(save(with_missing_resolved(loaded)));
  EXPECT_EQ(content(file()), "{\n  \"kestruneExe\": \"/no/such/file\",\n  \"x\": {\n    \"a\": 2,\n    \"b\": 1\n  }\n}");
  // Saving replaces the whole file and merges nothing, so the unknown key x is gone as well.
  ASSERT_TRUE(save(Preferences{}));
  EXPECT_EQ(content(file()), "{}");
}

TEST_F(PreferencesTest, FlagsFollowTheNamedFiles) {
  fs::create_directories(m_home / "dir");
  std::ofstream(m_home / "token") << "t";
  const std::string token = (m_home / "token").string();
  struct Case {
    std::string_view name;
    std::optional<std::string> exe, client_token;
    bool exe_missing, token_missing;
  };
  // A directory is not a regular file, so it counts as missing. The token path with a trailing
  // blank is not trimmed: it names another file, which does not exist.
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt, false, false},
      {"directory and blank", (m_home / "dir").string(), "   ", true, false},
      {"empty and existing", "", token, true, false},
      {"existing and existing with a blank", token, token + " ", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Preferences p;
    p.kestrune_exe = c.exe;
    p.ombrisk_client_token_path = c.client_token;
    const Preferences resolved = with_missing_resolved(p);
    EXPECT_EQ(resolved.kestrune_exe_missing, c.exe_missing);
    EXPECT_EQ(resolved.ombrisk_client_token_path_missing, c.token_missing);
  }
}

TEST_F(PreferencesTest, UnreadableFilesGiveTheDefaults) {
  struct Case {
    std::string_view name;
    std::string text;
    // False for the text that is not UTF-8: the defaults still come back, but without this
    // warning.
    bool warns;
  };
  const Case cases[] = {
      {"wrong type", R"({"terminalShell": 5})", true},
      {"known key twice", R"({"ombriskUrl": "a", "ombriskUrl": "b"})", true},
      {"list of a number", R"({"ombriskDomains": [1]})", true},
      {"not an object", "[]", true},
      {"not utf-8", "{\"terminalShell\": \"\xff\"}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_file(c.text);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load(), Preferences{});
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(warning.starts_with("[preferences] " + file().string() + " is unreadable, starting fresh: "),
              c.warns)
        << warning;
  }
  // A repeated known key makes the file unreadable, while a repeated unknown one is accepted with
  // its last value.
  put_file(R"({"zz": 1, "zz": 2})");
  EXPECT_EQ(load().unknown.at("zz"), 2);
}

}  // namespace
}  // namespace mq::preferences
