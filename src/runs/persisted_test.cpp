// runs.json read by a version that cannot read all of it: what can be read is kept, what cannot is
// named and set aside before the next write.
#include "runs/persisted.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "git/test_repo.h"
#include "runs/registry.h"

namespace mq::runs::persisted {
namespace {

using commands::RunKind;
using git::testing::TempDir;
using registry::RunRegistry;

std::string run_text(std::uint64_t ordinal, const std::string& tail = "") {
  return R"({"ordinal": )" + std::to_string(ordinal) +
         R"(, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s", "exitCode": 0)" + tail + "}";
}

// The files beside runs.json set aside as unreadable, with their bytes.
std::vector<std::string> set_aside_in(const std::filesystem::path& dir) {
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("runs.json.unreadable-")) {
      kept.push_back(git::testing::read_file(entry.path()));
    }
  }
  std::ranges::sort(kept);
  return kept;
}

std::vector<std::uint64_t> listed_ordinals(RunRegistry& registry) {
  const auto listed = registry.list().value();
  std::vector<std::uint64_t> ordinals;
  for (const auto& run : listed) ordinals.push_back(run.ordinal);
  return ordinals;
}

// One bad value in one run made the whole file unreadable, and the next noted run wrote the file
// anew without any of the earlier ones.
TEST(RunsFileReading, ARunThatCannotBeReadIsLeftOutAlone) {
  struct Case {
    std::string name;
    std::string bad;            // the middle run, ordinal 2 unless it says otherwise
    std::string logged;         // the warning names the run so
  };
  const Case cases[] = {
      {"step as text", run_text(2, R"(, "step": "3")"), "run 2 (ordinal 2): invalid type: string \"3\""},
      {"negative step", run_text(2, R"(, "step": -1)"), "run 2 (ordinal 2): invalid value: integer `-1`"},
      {"step true", run_text(2, R"(, "step": true)"), "run 2 (ordinal 2): invalid type: boolean `true`"},
      {"100,000-digit step", run_text(2, R"(, "step": )" + std::string(100000, '7')), "run 2 (ordinal 2): invalid type: floating point"},
      {"exit code as text", R"({"ordinal": 2, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s", "exitCode": "0"})",
       "run 2 (ordinal 2): invalid type: string \"0\""},
      {"exit code beyond 32 bits", R"({"ordinal": 2, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s", "exitCode": 4294967296})",
       "run 2 (ordinal 2): invalid value: integer `4294967296`"},
      {"exit code with a fraction", R"({"ordinal": 2, "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s", "exitCode": 1.5})",
       "run 2 (ordinal 2): invalid type: floating point `1.5`"},
      {"no root", R"({"ordinal": 2, "threadId": "t", "kind": "vzk", "startedAt": "s"})", "run 2 (ordinal 2): missing field `root`"},
      {"ordinal as text", R"({"ordinal": "2", "threadId": "t", "kind": "vzk", "root": "/w", "startedAt": "s"})", "run 2: invalid type: string \"2\""},
      {"unknown kind", run_text(2, "").replace(run_text(2, "").find("vzk"), 3, "later"), "run 2 (ordinal 2): unknown variant `later`"},
      {"not an object", "[2]", "run 2: invalid type: sequence"},
      {"a huge number under a key of another version", run_text(2, R"(, "later": 1e999)"), "run 2 (ordinal 2): invalid value: floating point `inf`"},
      // The counter would wrap after it, and the next runs would take the ordinals of the first.
      {"the largest ordinal 64 bits hold", run_text(18446744073709551615ULL),
       "run 2 (ordinal 18446744073709551615): invalid value: integer `18446744073709551615`, expected an ordinal of at most 9007199254740991"},
      {"one past the last ordinal", run_text(9007199254740992ULL),
       "run 2 (ordinal 9007199254740992): invalid value: integer `9007199254740992`, expected an ordinal of at most 9007199254740991"},
      // The second of two runs with one ordinal was dropped from the table without a word.
      {"the ordinal of an earlier run", run_text(1, R"(, "step": 4)"), "run 2 (ordinal 1): an earlier run of the file has that ordinal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.path() / "runs.json";
    const std::string text = R"({"next": 3, "runs": [)" + run_text(1) + ",\n" + c.bad + ",\n" + run_text(3) + "]}";
    git::testing::write_file(file, text);

    ::testing::internal::CaptureStderr();
    auto registry = RunRegistry::load_in(file);
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed_ordinals(*registry), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_TRUE(warning.starts_with("[runs] " + file.string() + " keeps a run that cannot be read, left out: " + c.logged))
        << warning;
    EXPECT_EQ(warning.find('\n'), warning.size() - 1) << warning;
    // Reading alone writes nothing.
    EXPECT_EQ(git::testing::read_file(file), text);
    EXPECT_TRUE(set_aside_in(dir.path()).empty());

    // The next noted run keeps the runs that were read; the file as it was is kept aside.
    ::testing::internal::CaptureStderr();
    const auto ordinal = registry->reserve("t", RunKind::vzk, "/w", "s", std::nullopt).value();
    const std::string noted = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ordinal, 4U);
    EXPECT_NE(noted.find(" was not read whole; it was kept as " + file.string() + ".unreadable-"), std::string::npos) << noted;
    EXPECT_EQ(listed_ordinals(*RunRegistry::load_in(file)), (std::vector<std::uint64_t>{1, 3, 4}));
    EXPECT_EQ(set_aside_in(dir.path()), std::vector<std::string>{text});
    // Once written whole, the file is not set aside again.
    registry->finished(ordinal, 0);
    EXPECT_EQ(set_aside_in(dir.path()).size(), 1U);
  }
}

// A file that cannot be read at all was written over by the next noted run, invalid UTF-8 without
// a word.
TEST(RunsFileReading, AFileThatCannotBeReadIsSetAsideBeforeTheNextWrite) {
  struct Case {
    std::string name;
    std::string text;
    std::string logged;
  };
  const Case cases[] = {
      {"not JSON", "{\"next\": 3, \"runs\": [", "EOF while parsing a list at line 1 column 21"},
      {"invalid UTF-8", "{\"next\": 3, \"runs\": [], \"note\": \"caf\xe9\"}", "stream did not contain valid UTF-8"},
      {"a list", "[" + run_text(1) + "]", "invalid type: sequence, expected struct Persisted"},
      {"runs not a list", R"({"next": 3, "runs": 5})", "invalid type: integer `5`, expected a sequence"},
      {"a trailing character", "{\"next\": 3, \"runs\": []}x", "trailing characters at line 1 column 24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.path() / "runs.json";
    git::testing::write_file(file, c.text);

    ::testing::internal::CaptureStderr();
    auto registry = RunRegistry::load_in(file);
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(registry->list().value().empty());
    EXPECT_TRUE(warning.starts_with("[runs] " + file.string() + " is unreadable, starting fresh: " + c.logged)) << warning;
    EXPECT_EQ(git::testing::read_file(file), c.text);

    ::testing::internal::CaptureStderr();
    (void)registry->reserve("t", RunKind::vzk, "/w", "s", std::nullopt).value();
    const std::string noted = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(noted.find(" was not read whole; it was kept as "), std::string::npos) << noted;
    EXPECT_EQ(set_aside_in(dir.path()), std::vector<std::string>{c.text});
    EXPECT_EQ(RunRegistry::load_in(file)->list().value().size(), 1U);
  }
}

// A `next` that could not be read made the whole file unreadable, and the window listed no run.
TEST(RunsFileReading, ANextThatCannotBeReadCountsOnFromTheRuns) {
  struct Case {
    std::string name;
    std::string next;
    std::string logged;
  };
  const Case cases[] = {
      {"negative", "-1", "invalid value: integer `-1`, expected an ordinal of at most 9007199254740991"},
      {"text", R"("5")", "invalid type: string \"5\", expected an ordinal of at most 9007199254740991"},
      {"too large for a double", "1e400", "invalid type: floating point `inf`, expected an ordinal of at most 9007199254740991"},
      {"the largest 64 bits hold", "18446744073709551615",
       "invalid value: integer `18446744073709551615`, expected an ordinal of at most 9007199254740991"},
      {"one past the last ordinal", "9007199254740992",
       "invalid value: integer `9007199254740992`, expected an ordinal of at most 9007199254740991"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.path() / "runs.json";
    const std::string text = R"({"next": )" + c.next + R"(, "runs": [)" + run_text(1) + ",\n" + run_text(3) + "]}";
    git::testing::write_file(file, text);

    ::testing::internal::CaptureStderr();
    auto registry = RunRegistry::load_in(file);
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed_ordinals(*registry), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_TRUE(warning.starts_with("[runs] " + file.string() + " holds a next that cannot be read, counting on from its runs: " +
                                    c.logged))
        << warning;

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(registry->reserve("t", RunKind::vzk, "/w", "s", std::nullopt).value(), 4U);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed_ordinals(*RunRegistry::load_in(file)), (std::vector<std::uint64_t>{1, 3, 4}));
    EXPECT_EQ(persisted::load_raw_in(file).next, 4U);
    EXPECT_EQ(set_aside_in(dir.path()), std::vector<std::string>{text});
  }
}

// A byte order mark that an editor put before the text made the whole file unreadable.
TEST(RunsFileReading, AByteOrderMarkIsReadPast) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  git::testing::write_file(file, "\xEF\xBB\xBF" R"({"next": 2, "runs": [)" + run_text(2) + "]}");
  ::testing::internal::CaptureStderr();
  auto registry = RunRegistry::load_in(file);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(listed_ordinals(*registry), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(registry->reserve("t", RunKind::vzk, "/w", "s", std::nullopt).value(), 3U);
  EXPECT_TRUE(git::testing::read_file(file).starts_with("{\n  \"next\": 3,"));
  EXPECT_TRUE(set_aside_in(dir.path()).empty());
}

// The file was moved aside before the new one was written: a process that ended in between (here
// the write fails for want of room, as it would for a kill) left no runs.json, and the next start
// listed nothing and counted from 1 again.
TEST(RunsFileReading, AWriteThatNeverCameLeavesTheRunsInPlace) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  const std::string text = R"({"next": 3, "runs": [)" + run_text(1) + ",\n" + run_text(2, R"(, "step": "3")") + ",\n" +
                           run_text(3) + "]}";
  git::testing::write_file(file, text);
  ASSERT_LT(text.size(), 1024U);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDERR_FILENO);
    // No file may grow past a few bytes: keeping the old one aside needs none, writing the new one does.
    const rlimit small{.rlim_cur = 16, .rlim_max = 16};
    ::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(3);
    note_in(file, PersistedRun{.ordinal = 4, .thread_id = "t", .kind = RunKind::vzk, .root = "/w", .started_at = "s"});
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(git::testing::read_file(file), text);
  EXPECT_EQ(set_aside_in(dir.path()), std::vector<std::string>{text});

  // The next start lists the runs as before and counts on above them.
  ::testing::internal::CaptureStderr();
  auto registry = RunRegistry::load_in(file);
  EXPECT_EQ(listed_ordinals(*registry), (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(registry->reserve("t", RunKind::vzk, "/w", "s", std::nullopt).value(), 4U);
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(listed_ordinals(*RunRegistry::load_in(file)), (std::vector<std::uint64_t>{1, 3, 4}));
}

// Permissions bind a user who is not root; as root, the reading and the write run in a child
// that becomes the user nobody.
TEST(RunsFileReading, AFileThisUserCannotReadIsSetAsideToo) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  const auto log = dir.path() / "log";
  const std::string text = R"({"next": 1, "runs": [)" + run_text(1) + "]}";
  git::testing::write_file(file, text);
  git::testing::write_file(log, "");
  std::optional<std::pair<uid_t, gid_t>> as;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "running as root, and there is no user nobody to read as";
    as = std::pair{nobody->pw_uid, nobody->pw_gid};
    for (const auto& path : {dir.path(), file, log}) ASSERT_EQ(::chown(path.c_str(), as->first, as->second), 0) << path;
  }
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(log_fd, 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(log_fd, STDERR_FILENO);
    if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->second) != 0 || ::setuid(as->first) != 0)) ::_exit(3);
    auto registry = RunRegistry::load_in(file);
    const bool none = registry->list().value().empty();
    const bool noted = registry->reserve("t", RunKind::vzk, "/w", "s", std::nullopt).has_value();
    ::_exit(none && noted ? 0 : 1);
  }
  ::close(log_fd);
  ASSERT_GT(child, 0);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string warning = git::testing::read_file(log);
  EXPECT_NE(warning.find(" is unreadable, starting fresh: Permission denied"), std::string::npos) << warning;
  EXPECT_NE(warning.find(" was not read whole; it was kept as "), std::string::npos) << warning;
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("runs.json.unreadable-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1U);
  ASSERT_EQ(::chmod(aside[0].c_str(), 0600), 0);
  EXPECT_EQ(git::testing::read_file(aside[0]), text);
  EXPECT_EQ(RunRegistry::load_in(file)->list().value().size(), 1U);
}

// Files set aside within one second must not take each other's name.
TEST(RunsFileReading, EveryFileSetAsideIsKept) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  std::vector<std::string> texts;
  for (int i = 0; i < 3; ++i) {
    texts.push_back("not json " + std::to_string(i));
    git::testing::write_file(file, texts.back());
    ::testing::internal::CaptureStderr();
    note_in(file, PersistedRun{.ordinal = 1, .thread_id = "t", .kind = RunKind::vzk, .root = "/w", .started_at = "s"});
    (void)::testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(set_aside_in(dir.path()), texts);
}

// Another version's keys, of the file and of its runs, survive this version's writes.
TEST(RunsFileReading, KeysOfAnotherVersionAreWrittenBack) {
  TempDir dir;
  const auto file = dir.path() / "runs.json";
  git::testing::write_file(file, R"({"next": 2, "shelf": {"a": [1, 2.5]}, "runs": [)" + run_text(1, R"(, "later": {"x": "y"})") +
                                     "," + run_text(2, R"(, "gone": true)") + "]}");
  note_in(file, PersistedRun{.ordinal = 3, .thread_id = "t", .kind = RunKind::vzk, .root = "/w", .started_at = "s"});
  forget_in(file, 2);
  EXPECT_EQ(git::testing::read_file(file), R"({
  "next": 3,
  "runs": [
    {
      "ordinal": 1,
      "threadId": "t",
      "kind": "vzk",
      "root": "/w",
      "startedAt": "s",
      "exitCode": 0,
      "later": {
        "x": "y"
      }
    },
    {
      "ordinal": 3,
      "threadId": "t",
      "kind": "vzk",
      "root": "/w",
      "startedAt": "s"
    }
  ],
  "shelf": {
    "a": [
      1,
      2.5
    ]
  }
})");
  EXPECT_TRUE(set_aside_in(dir.path()).empty());
}

}  // namespace
}  // namespace mq::runs::persisted
