// Tests of the engine record: its forms, its file, and resolving the engine a session sees.
#include "governance/engines/record.h"
#include "governance/engines/resolve.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace mq::governance::engines {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using git::testing::read_file;
using git::testing::TempDir;
using git::testing::write_file;

// This has the shape `resolve` gives when nothing is found: `searched` is set, while `path` and
// `version` are left out of the initialiser and so stay empty.
EngineRecord unresolved() {
  return {.thread_id = "t1",
          .resolved_at = "2026-12-16T10:00:00Z",
          .environment = {.profile = "claude-code", .path_source = PathSource::inherited},
          .outcome = Outcome::unresolved,
          .searched = "/usr/bin:/bin"};
}

TEST(EngineRecordForms, FileFormIsPrettyWithEveryKeyAndNoFinalNewline) {
  // The text is compared byte for byte, so key order, indentation and the missing final newline
  // are all fixed here.
  EXPECT_EQ(file_form(unresolved()),
            "{\n"
            "  \"threadId\": \"t1\",\n"
            "  \"resolvedAt\": \"2026-12-16T10:00:00Z\",\n"
            "  \"environment\": {\n"
            "    \"profile\": \"claude-code\",\n"
            "    \"pathSource\": \"inherited\"\n"
            "  },\n"
            "  \"outcome\": \"unresolved\",\n"
            "  \"path\": null,\n"
            "  \"version\": null,\n"
            "  \"searched\": \"/usr/bin:/bin\"\n"
            "}");
  // Turned into the shape of a successful search: `path` and `version` are set and `searched` is
  // gone, yet its key must still be written as null.
  EngineRecord found = unresolved();
  found.environment.path_source = PathSource::profile;
  found.outcome = Outcome::resolved;
  found.path = "/opt/q/quillaret";
  found.version = "0.25.0";
  found.searched.reset();
  EXPECT_EQ(to_json(found).dump(),
            R"({"threadId":"t1","resolvedAt":"2026-12-16T10:00:00Z","environment":{"profile":"claude-code","pathSource":"profile"},"outcome":"resolved","path":"/opt/q/quillaret","version":"0.25.0","searched":null})");
  // What is written must read back as an equal record. The comparison is the defaulted one, so a
  // new field that is written but not read, or read but not written, fails here once it holds
  // something other than its default.
  EXPECT_EQ(parse(file_form(found)).value(), found);
}

TEST(EngineRecordForms, Reading) {
  // `head` ends in a comma so that a case only adds the keys after `environment`. Cases that need
  // a different `environment` or no further key spell out the whole text.
  const std::string head = R"({"threadId":"t1","resolvedAt":"r","environment":{"profile":"p","pathSource":"inherited"},)";
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  // A null version and the unknown key `extra` both read without error, but a repeated `path` is
  // refused even though the field is optional. The last text stops inside a string, as a file cut
  // short would.
  const std::vector<Case> cases = {
      {head + R"("outcome":"unresolved"})", ""},
      {head + R"("outcome":"resolved","path":"/q","version":null,"extra":[1]})", ""},
      {R"({"threadId":"t1","resolvedAt":"r","environment":{"profile":"p","pathSource":"x"},"outcome":"resolved"})",
       "unknown variant `x`, expected `profile` or `inherited`"},
      {head + R"("outcome":"lost"})", "unknown variant `lost`, expected `resolved` or `unresolved`"},
      {R"({"threadId":"t1","resolvedAt":"r","environment":{"profile":"p","pathSource":"inherited"}})",
       "missing field `outcome`"},
      {R"({"threadId":"t1","resolvedAt":"r","environment":{"profile":"p"},"outcome":"resolved"})",
       "missing field `pathSource`"},
      {head + R"("outcome":"resolved","path":"/a","path":"/b"})", "duplicate field `path`"},
      {head + R"("outcome":"resolved","version":3})", "invalid type: integer `3`, expected a string"},
      {head + R"("outcome":"resolved"} x)", "trailing characters"},
      {head + R"("outcome":"reso)", "EOF while parsing a string"},
  };
  for (const auto& c : cases) {
    auto read = parse(c.text);
    if (c.error.empty()) {
      // The streamed part is evaluated only when the expectation fails, so error() is not called
      // on a record that was read.
      EXPECT_TRUE(read.has_value()) << c.text << ": " << read.error().text();
    } else {
      ASSERT_FALSE(read.has_value()) << c.text;
      // Only the start is compared, since text() goes on after the message.
      EXPECT_TRUE(read.error().text().starts_with(c.error)) << c.text << ": " << read.error().text();
    }
  }
}

TEST(EngineRecordFile, WritesReadsAndRefusesIdsThatAreNoFileNames) {
  TempDir dir;
  // Neither of the two levels exists yet, so write_in has to create both.
  const fs::path folder = dir.path() / "ui-state" / "engines";
  EXPECT_EQ(read_in(folder, "t1").value(), std::nullopt);  // no folder yet: absent
  auto written = write_in(folder, unresolved());
  ASSERT_TRUE(written.has_value()) << written.error().to_string();
  EXPECT_EQ(*written, folder / "t1.json");
  EXPECT_EQ(read_file(*written), file_form(unresolved()));
  EXPECT_EQ(read_in(folder, "t1").value(), std::optional(unresolved()));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no temporary left

  // The closing brace is missing. The error must name the file, because the reader's message alone
  // would not tell which record is damaged.
  write_file(folder / "t2.json", R"({"threadId":"t2")");
  auto truncated = read_in(folder, "t2");
  ASSERT_FALSE(truncated.has_value());
  EXPECT_TRUE(truncated.error().to_string().starts_with("io error: the engine record at " +
                                                        (folder / "t2.json").string() + " could not be read: "))
      << truncated.error().to_string();

  // None of these can name a file inside the folder: the first is empty, the second is the parent
  // folder and the others contain separators. Reading must refuse them as well as writing.
  for (const std::string id : {"", "..", "a/b", "a\\b"}) {
    EngineRecord bad = unresolved();
    bad.thread_id = id;
    auto refused = write_in(folder, bad);
    ASSERT_FALSE(refused.has_value()) << id;
    EXPECT_EQ(refused.error().kind(), "ioError");
    EXPECT_FALSE(read_in(folder, id).has_value()) << id;
  }
}

// A temporary PATH for the process, and folders of fake engines to put on it.
class Resolving : public ::testing::Test {
 protected:
  Resolving() {
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    if (const char* path = std::getenv("PATH")) m_saved_path = path;
  }
  // The destructor also runs after a failed ASSERT, so the next test does not inherit a PATH that
  // points into a deleted folder.
  ~Resolving() override {
    ::setenv("PATH", m_saved_path.c_str(), 1);
    ::unsetenv("MQ_RECORD_TEST_BAD");
  }

  // `<dir>/<folder>/quillaret` with the shell script body and the mode.
  fs::path engine(const std::string& folder, const std::string& body, mode_t mode = 0755) {
    const fs::path file = m_dir.path() / folder / "quillaret";
    // The interpreter has an absolute path, and `echo` and `printf` are built into the shell, so
    // these scripts work even when PATH holds nothing but their own folder.
    write_file(file, "#!/bin/sh\n" + body);
    ::chmod(file.c_str(), mode);
    return file;
  }
  std::string folder(const std::string& name) const { return (m_dir.path() / name).string(); }

  TempDir m_dir;
  std::string m_saved_path;
};

TEST_F(Resolving, AProfilePathIsTheOnlyOneSearched) {
  // A decoy on the application's own PATH: if that were searched too, 9.9.9 would turn up as the
  // version.
  engine("app", "echo 9.9.9\n");
  const auto own = engine("own", "printf '\\n  0.26.1 \\n\\n'\n");
  ::setenv("PATH", (folder("app") + ":/usr/bin:/bin").c_str(), 1);

  const auto record = resolve("t1", "p1", {{"A", "1"}, {"PATH", folder("own")}});
  EXPECT_EQ(record.environment, (Environment{.profile = "p1", .path_source = PathSource::profile}));
  EXPECT_EQ(record.outcome, Outcome::resolved);
  EXPECT_EQ(record.path, own.string());
  EXPECT_EQ(record.version, "0.26.1");  // padding trimmed
  EXPECT_EQ(record.searched, std::nullopt);
  // The length fits a UTC time in whole seconds, such as 2026-12-16T10:00:00Z: ten characters of
  // date, the T, eight of time and the Z.
  EXPECT_EQ(record.resolved_at.size(), 20u);

  const auto missing = resolve("t1", "p1", {{"PATH", folder("nowhere")}});
  EXPECT_EQ(missing.outcome, Outcome::unresolved);
  EXPECT_EQ(missing.path, std::nullopt);
  EXPECT_EQ(missing.version, std::nullopt);
  EXPECT_EQ(missing.searched, folder("nowhere"));  // the application's PATH is not added
}

TEST_F(Resolving, AnInheritedPathPassesOverAFileWithoutExecuteBits) {
  // The first folder on the PATH has the right name but mode 0644. A search that only asked
  // whether the file exists would stop here.
  engine("plain", "echo 1.0.0\n", 0644);
  const auto later = engine("later", "echo 0.30.0\n");
  ::setenv("PATH", (folder("plain") + ":" + folder("later")).c_str(), 1);
  // `PATHS` must not count as `PATH`: the name is compared whole, so the source stays inherited.
  const auto record = resolve("t1", "p1", {{"PATHS", "/x"}});
  EXPECT_EQ(record.environment.path_source, PathSource::inherited);
  EXPECT_EQ(record.path, later.string());
  EXPECT_EQ(record.version, "0.30.0");
}

TEST_F(Resolving, AVersionProbeThatFailsLeavesTheVersionUnknown) {
  // Three ways to fail: a version printed with a failing exit, a good exit with only blanks, and
  // death by signal. The engine was found in each case, so the outcome stays resolved.
  for (const std::string body : {"echo 1.0.0; exit 1\n", "echo '   '\n", "kill -9 $$\n"}) {
    engine("bin", body);
    const auto record = resolve("t1", "p1", {{"PATH", folder("bin")}});
    EXPECT_EQ(record.outcome, Outcome::resolved) << body;
    EXPECT_EQ(record.version, std::nullopt) << body;
  }
}

TEST_F(Resolving, TheProbeGetsExactlyTheChildsTextVariables) {
  const fs::path seen = m_dir.path() / "seen";
  // The script writes down the environment it was given. `env` is a separate program, which is why
  // /usr/bin and /bin stay on the PATH set below.
  engine("bin", "env > '" + seen.string() + "'\necho 0.25.0\n");
  ::setenv("PATH", (folder("bin") + ":/usr/bin:/bin").c_str(), 1);
  ::setenv("MQ_RECORD_TEST_BAD", "caf\xe9", 1);
  // MQ_GOOD is given twice and the later value must win. The byte in MQ_ODD is not valid UTF-8,
  // nor is the value of MQ_RECORD_TEST_BAD, so one bad variable comes from the session and one
  // from the inherited environment.
  const auto record = resolve("t1", "p1", {{"MQ_GOOD", "yes"}, {"MQ_ODD", "\xff"}, {"MQ_GOOD", "again"}});
  EXPECT_EQ(record.version, "0.25.0");
  const std::string env = read_file(seen);
  EXPECT_NE(env.find("MQ_GOOD=again\n"), std::string::npos);
  EXPECT_EQ(env.find("MQ_ODD"), std::string::npos);
  EXPECT_EQ(env.find("MQ_RECORD_TEST_BAD"), std::string::npos);
  EXPECT_NE(env.find("PATH=" + folder("bin")), std::string::npos);

  // The inherited PATH is replaced by /p and then by /q, so the lookup list ends with one pair and
  // not three.
  const auto child = childs_environment({{"PATH", "/p"}, {"PATH", "/q"}});
  EXPECT_EQ(child.lookup, (std::vector<std::pair<std::string, std::string>>{{"PATH", "/q"}}));
}

TEST_F(Resolving, RecordAtLaunchWritesTheRecordOnItsOwnThread) {
  TempDir home;
  const char* saved = std::getenv("QUILLARET_HOME");
  const std::string saved_home = saved ? saved : "";
  ::setenv("QUILLARET_HOME", home.path().c_str(), 1);
  engine("bin", "echo 0.25.0\n");
  record_at_launch("t9", "p9", {{"PATH", folder("bin")}});
  const fs::path file = home.path() / "ui-state" / "engines" / "t9.json";
  // The writing thread is detached and cannot be joined, so the test polls for the file, for 500
  // rounds of 10 ms or about five seconds at most.
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
  // `read` works out the application home again, so it has to run before the variable is put back.
  // The ASSERT comes after that, so a failure does not leave the changed home to later tests.
  auto record = read("t9");
  ::setenv("QUILLARET_HOME", saved_home.c_str(), 1);
  ASSERT_TRUE(record.has_value() && record->has_value());
  EXPECT_EQ((*record)->version, "0.25.0");
  EXPECT_EQ((*record)->environment.profile, "p9");
}

}  // namespace
}  // namespace mq::governance::engines
