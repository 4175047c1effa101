// Tests of the home rules: QUILLARET_HOME, HOME and the user database, over fakes and the real environment.
#include "paths/paths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "paths/home_sources.h"

namespace mq::paths {
namespace {

// Checks where the four folders land for given environment variables and a given user database
// answer, first over fakes, then through the argument-free functions that read the real process.
// fake_sources builds the inputs from a map and an optional text, and shown turns a path or an
// error into one string, so both fit the same table. Tests that change the real environment do it
// through ScopedEnv, whose destructor puts the old values back.
HomeSources fake_sources(std::map<std::string, std::string> env, std::optional<std::string> database) {
  // Both lambdas capture copies, so the result stays usable after the arguments are gone.
  return {
      .env = [env](const char* name) -> std::optional<std::string> {
        const auto found = env.find(name);
        // A key missing from the map stands for an unset variable, while a key with an empty text
        // stands for one that is set but empty.
        if (found == env.end()) return std::nullopt;
        return found->second;
      },
      .user_database_home = [database] { return database; },
  };
}

// A failure becomes its kind behind a prefix, as in "error noHomeDir".
std::string shown(const std::expected<std::filesystem::path, CoreError>& result) {
  return result ? result->string() : "error " + std::string(result.error().kind());
}

TEST(Homes, FollowQuillaretHomeThenTheUserHome) {
  struct Case {
    std::string_view name;
    std::map<std::string, std::string> env;
    // nullopt plays a failed lookup and "" an entry without a folder; with no other home, both end
    // in noHomeDir.
    std::optional<std::string> database;
    std::string engine, application, threads, developments;
  };
  // An override holds the application home inside itself as ui-state; without one the two homes
  // are siblings in the user home. "/data/q/" comes back unchanged as the engine home because
  // nothing is appended, yet its subfolders have a single slash. Only an empty value counts as
  // unset, so blanks are used as a name, and "~" is not expanded.
  const Case cases[] = {
      {"QUILLARET_HOME decides", {{"QUILLARET_HOME", "/data/q"}, {"HOME", "/Users/a"}}, "/db",
       "/data/q", "/data/q/ui-state", "/data/q/threads", "/data/q/developments"},
      {"trailing slash is not doubled", {{"QUILLARET_HOME", "/data/q/"}}, std::nullopt,
       "/data/q/", "/data/q/ui-state", "/data/q/threads", "/data/q/developments"},
      {"relative value stays relative", {{"QUILLARET_HOME", "q"}}, std::nullopt,
       "q", "q/ui-state", "q/threads", "q/developments"},
      {"blanks are a folder name", {{"QUILLARET_HOME", "  "}}, std::nullopt,
       "  ", "  /ui-state", "  /threads", "  /developments"},
      {"no user home needed when set", {{"QUILLARET_HOME", "/data/q"}}, std::nullopt,
       "/data/q", "/data/q/ui-state", "/data/q/threads", "/data/q/developments"},
      {"bytes that are not UTF-8", {{"QUILLARET_HOME", "/d\xff"}}, std::nullopt,
       "/d\xff", "/d\xff/ui-state", "/d\xff/threads", "/d\xff/developments"},
      {"HOME", {{"HOME", "/Users/a"}}, "/db",
       "/Users/a/.quillaret", "/Users/a/.morvaquentis", "/Users/a/.quillaret/threads",
       "/Users/a/.quillaret/developments"},
      {"empty QUILLARET_HOME is unset", {{"QUILLARET_HOME", ""}, {"HOME", "/Users/a"}}, std::nullopt,
       "/Users/a/.quillaret", "/Users/a/.morvaquentis", "/Users/a/.quillaret/threads",
       "/Users/a/.quillaret/developments"},
      {"HOME with trailing slash", {{"HOME", "/Users/a/"}}, std::nullopt,
       "/Users/a/.quillaret", "/Users/a/.morvaquentis", "/Users/a/.quillaret/threads",
       "/Users/a/.quillaret/developments"},
      {"HOME is taken as it is", {{"HOME", "~"}}, "/db",
       "~/.quillaret", "~/.morvaquentis", "~/.quillaret/threads", "~/.quillaret/developments"},
      {"empty HOME falls back to the database", {{"HOME", ""}}, "/home/db",
       "/home/db/.quillaret", "/home/db/.morvaquentis", "/home/db/.quillaret/threads",
       "/home/db/.quillaret/developments"},
      {"unset HOME falls back to the database", {}, "/home/db",
       "/home/db/.quillaret", "/home/db/.morvaquentis", "/home/db/.quillaret/threads",
       "/home/db/.quillaret/developments"},
      {"empty database folder is no home", {{"HOME", ""}}, "",
       "error noHomeDir", "error noHomeDir", "error noHomeDir", "error noHomeDir"},
      {"no home at all", {}, std::nullopt,
       "error noHomeDir", "error noHomeDir", "error noHomeDir", "error noHomeDir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HomeSources sources = fake_sources(c.env, c.database);
    EXPECT_EQ(shown(quillaret_home(sources)), c.engine);
    EXPECT_EQ(shown(morvaquentis_home(sources)), c.application);
    EXPECT_EQ(shown(threads_dir(sources)), c.threads);
    EXPECT_EQ(shown(developments_dir(sources)), c.developments);
  }
}

// The table compares only the kind of the error; this pins its text.
TEST(Homes, NoHomeDirMessage) {
  const auto home = quillaret_home(fake_sources({}, std::nullopt));
  // Must stop the test here, since error() may not be called on a result that holds a path.
  ASSERT_FALSE(home);
  EXPECT_EQ(home.error().to_string(), "no home directory is available");
}

// Sets or unsets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (const auto& [name, value] : m_saved) {
      // No value means the variable did not exist before the test, so it is removed again rather
      // than left behind as an empty one.
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const char* value) {
    // Only the first change of a name saves its value. After set("HOME", nullptr) and then
    // set("HOME", "") the original is still the one restored.
    if (!m_saved.contains(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied because a later setenv or unsetenv may invalidate the pointer from
      // getenv.
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    // A null value unsets the variable, whereas "" keeps it set but empty.
    if (value) {
      setenv(name.c_str(), value, 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(Homes, ReadTheProcessEnvironmentOnEveryCall) {
  ScopedEnv env;
  env.set("QUILLARET_HOME", "/data/q");
  EXPECT_EQ(shown(quillaret_home()), "/data/q");
  EXPECT_EQ(shown(morvaquentis_home()), "/data/q/ui-state");
  EXPECT_EQ(shown(threads_dir()), "/data/q/threads");
  EXPECT_EQ(shown(developments_dir()), "/data/q/developments");

  // The same process now gets other answers, which would fail if the first result were cached.
  // HOME is set too, so the outcome does not depend on who runs the test.
  env.set("QUILLARET_HOME", "");
  env.set("HOME", "/Users/a");
  EXPECT_EQ(shown(quillaret_home()), "/Users/a/.quillaret");
  EXPECT_EQ(shown(morvaquentis_home()), "/Users/a/.morvaquentis");
}

TEST(Homes, FallBackToTheUserDatabaseOfTheRealUser) {
  const passwd* entry = getpwuid(getuid());
  // Without a recorded folder there is nothing to compare with, so the test is skipped instead of
  // failing.
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') {
    GTEST_SKIP() << "this user has no home folder in the user database";
  }
  const std::string database_home = entry->pw_dir;
  ScopedEnv env;
  // Both variables have to go, because either one would decide the result before the database is
  // asked.
  env.set("QUILLARET_HOME", nullptr);
  env.set("HOME", nullptr);
  EXPECT_EQ(shown(quillaret_home()), (std::filesystem::path(database_home) / ".quillaret").string());
  env.set("HOME", "");
  EXPECT_EQ(shown(morvaquentis_home()), (std::filesystem::path(database_home) / ".morvaquentis").string());
}

}  // namespace
}  // namespace mq::paths
