// Tests of whole-file reads, atomic replace and line appends in a temporary folder.
#include "util/fs.h"

#include "util/core_error.h"
#include "util/file_id.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mq::util::fs {
namespace {

namespace stdfs = std::filesystem;

// Runs the file helpers against a real folder: SetUp makes a fresh one for each test and TearDown
// deletes it. Tests of replacement often end by comparing names() with the expected entries, so a
// temporary left behind shows up as an extra name. Failures are told apart by the errno in the
// returned error. Some tests change state of the whole process, such as the umask, a resource
// limit or a signal handler, and put it back before they go on. The IoError test at the end needs
// no folder and checks the error texts alone.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so the pattern must be a mutable
    // string; the folder path is taken from it only afterwards.
    std::string pattern = (stdfs::temp_directory_path() / "mq-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // A test that stops at a failed assertion can leave the folder read-only, and its entries
    // could then not be deleted. The error_code overloads keep cleanup from throwing.
    stdfs::permissions(m_folder, stdfs::perms::owner_all, ignored);
    stdfs::remove_all(m_folder, ignored);
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : stdfs::directory_iterator(m_folder)) {
      found.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted before tests compare them
    // with a list.
    std::sort(found.begin(), found.end());
    return found;
  }
  stdfs::path m_folder;
};

mode_t mode_of(const stdfs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  // Drops the file-type bits and keeps the permission, setuid, setgid and sticky bits: a regular
  // file's 0100640 becomes 0640.
  return info.st_mode & 07777;
}

TEST_F(FsTest, ReplaceCreatesAndOverwritesLeavingNoTemporary) {
  const stdfs::path target = m_folder / "state.json";
  ASSERT_TRUE(replace_file(target, "first").has_value());
  // The explicit length of 7 carries the zero byte into the content; built from the literal alone,
  // the string would end after "se".
  ASSERT_TRUE(replace_file(target, std::string("se\0cond", 7)).has_value());
  EXPECT_EQ(read_file(target).value(), std::string("se\0cond", 7));
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

TEST_F(FsTest, ReplaceKeepsTheTargetsPermissionBits) {
  const stdfs::path target = m_folder / "secret.json";
  ASSERT_TRUE(replace_file(target, "a", {.mode = 0640}).has_value());
  EXPECT_EQ(mode_of(target), 0640u);
  // No mode is given here, so 0640 can only come from the file being replaced.
  ASSERT_TRUE(replace_file(target, "b").has_value());
  EXPECT_EQ(mode_of(target), 0640u);
  ASSERT_TRUE(replace_file(target, "c", {.keep_target_mode = false}).has_value());
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode_of(target), 0666u & ~mask);
}

TEST_F(FsTest, FailedReplaceLeavesNoTemporaryAndKeepsTheTarget) {
  stdfs::create_directory(m_folder / "folder");
  // A file cannot be renamed over a folder, which the system reports as EISDIR. The check of
  // names() below shows that this failure leaves no temporary either.
  auto into_folder = replace_file(m_folder / "folder", "x");
  ASSERT_FALSE(into_folder.has_value());
  EXPECT_EQ(into_folder.error().os_error, EISDIR);
  // ENOENT also shows that replace_file does not create missing parent folders.
  auto missing_parent = replace_file(m_folder / "missing" / "x.json", "x");
  ASSERT_FALSE(missing_parent.has_value());
  EXPECT_EQ(missing_parent.error().os_error, ENOENT);
  EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

TEST_F(FsTest, ReplaceInAReadOnlyFolderFails) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root writes into read-only folders";
  }
  const stdfs::path target = m_folder / "state.json";
  ASSERT_TRUE(replace_file(target, "old").has_value());
  // Read and execute rights still let the folder be listed and its file be reached, but adding an
  // entry needs the write right, hence EACCES.
  stdfs::permissions(m_folder, stdfs::perms::owner_read | stdfs::perms::owner_exec);
  auto result = replace_file(target, "new");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().os_error, EACCES);
  stdfs::permissions(m_folder, stdfs::perms::owner_all);
  EXPECT_EQ(read_file(target).value(), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

TEST_F(FsTest, FailedWriteRemovesTheTemporary) {
  // A file-size limit makes the write itself fail (EFBIG), even for root.
  const stdfs::path target = m_folder / "state.json";
  ASSERT_TRUE(replace_file(target, "old").has_value());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns EFBIG instead.
  const auto saved_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit goes down; the hard limit stays, so the process may raise the soft one
  // again. The 5000 bytes written below cannot fit in 1000.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto result = replace_file(target, std::string(5000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, saved_handler);
  // Checked only after the limit and the handler are restored: a failed ASSERT leaves the test at
  // once, and both settings would otherwise stay in force for later tests.
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().os_error, EFBIG);
  EXPECT_EQ(read_file(target).value(), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

TEST_F(FsTest, TemporaryNamesAreUniqueAndFollowTheTemplate) {
  const std::string pid = std::to_string(::getpid());
  const std::string first = temp_name("project");
  const std::string second = temp_name("state.json", ".seed.tmp");
  ASSERT_TRUE(first.starts_with(".project." + pid + "."));
  ASSERT_TRUE(first.ends_with(".tmp"));
  // Cuts the counter out of a name by the lengths of what stands before and after it; stoull
  // throws if no digits are there.
  const auto counter_of = [&](const std::string& name, std::size_t prefix, std::size_t suffix) {
    return std::stoull(name.substr(prefix, name.size() - prefix - suffix));
  };
  // The 10 is ".project." (9) plus the dot after the process id, and 4 is ".tmp". Below, 13 is
  // ".state.json." (12) plus that dot, and 9 is ".seed.tmp".
  const auto first_number = counter_of(first, 10 + pid.size(), 4);
  const auto second_number = counter_of(second, 13 + pid.size(), 9);
  EXPECT_EQ(second, ".state.json." + pid + "." + std::to_string(second_number) + ".seed.tmp");
  // The two names have different bases and suffixes, yet the later number must be larger: the
  // counter does not start again for each target.
  EXPECT_GT(second_number, first_number);
}

// A writer killed between its temporary and the rename leaves the temporary behind; the next
// process to replace that target removes it, and leaves alone what is not such an orphan.
TEST_F(FsTest, ReplaceRemovesTemporariesOfWritersThatNoLongerRun) {
  // Gets the id of a process that has ended. The child leaves through _exit, so it runs none of
  // the exit handlers copied from the parent, and waitpid reaps it; until then its id would still
  // exist as a zombie.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string own = std::to_string(::getpid());
  const std::vector<std::string> kept = {
      ".other.json." + dead + ".0.tmp",       // another target's
      ".state.json." + own + ".9.tmp",        // this process's own, maybe being written
      ".state.json.1.0.tmp",                  // a writer that runs
      ".state.json." + dead + ".0.seed.tmp",  // another suffix
      ".state.json." + dead + ".x.tmp",       // not a counter
      "state.json." + dead + ".0.tmp",        // not hidden
  };
  // Each stream is a temporary object, closed at the end of its statement, so the files are
  // complete before replace_file looks at the folder.
  for (const auto& name : kept) std::ofstream(m_folder / name) << "x";
  // The one entry that fits in every part: leading dot, target name, ended process, numeric
  // counter and default suffix. It is missing from the expected names below.
  std::ofstream(m_folder / (".state.json." + dead + ".3.tmp")) << "orphan";
  stdfs::create_symlink("state.json", m_folder / (".state.json." + dead + ".4.tmp"));

  ASSERT_TRUE(replace_file(m_folder / "state.json", "new").has_value());
  std::vector<std::string> expected = kept;
  expected.push_back(".state.json." + dead + ".4.tmp");  // a link is not a temporary of ours
  expected.push_back("state.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected);
}

// The longest id a file may be named after still leaves room for its temporary's name.
TEST_F(FsTest, ReplaceWorksForAFileNamedAfterTheLongestId) {
  // The temporary's name is longer than the target's, since it adds a process id, a counter and a
  // suffix. The second replacement uses the longer suffix, which leaves less room.
  const stdfs::path target = m_folder / (std::string(max_file_id_bytes, 'x') + ".jsonl");
  ASSERT_TRUE(replace_file(target, "a").has_value());
  ASSERT_TRUE(replace_file(target, "b", {.temp_suffix = ".seed.tmp"}).has_value());
  EXPECT_EQ(read_file(target).value(), "b");
}

TEST_F(FsTest, ReadsAndWritesInPlace) {
  stdfs::create_directory(m_folder / "folder");
  struct Case {
    std::string_view name;
    stdfs::path path;
    int error;
  };
  const Case cases[] = {
      {"missing", m_folder / "missing", ENOENT},
      {"folder", m_folder / "folder", EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = read_file(c.path);
    ASSERT_FALSE(content.has_value());
    EXPECT_EQ(content.error().os_error, c.error);
  }
  ASSERT_TRUE(write_file(m_folder / "in-place", "longer content").has_value());
  // The second content is shorter on purpose: without truncation the file would read "shortr
  // content".
  ASSERT_TRUE(write_file(m_folder / "in-place", "short").has_value());
  EXPECT_EQ(read_file(m_folder / "in-place").value(), "short");
}

TEST_F(FsTest, ConcurrentAppendersNeverInterleaveLines) {
  const stdfs::path log = m_folder / "app.jsonl";
  constexpr int writers = 8;
  constexpr int lines_each = 200;
  {
    // jthread joins in its destructor, so leaving this block waits for all writers before the file
    // is read.
    std::vector<std::jthread> threads;
    for (int writer = 0; writer < writers; ++writer) {
      // Each writer has its own letter and length: writer 0 appends 3000 times 'a', writer 7
      // appends 3700 times 'h'.
      threads.emplace_back([&log, writer] {
        // Long lines, so that a line split across writes would show.
        const std::string line(3000 + writer * 100, static_cast<char>('a' + writer));
        for (int index = 0; index < lines_each; ++index) {
          ASSERT_TRUE(append_line(log, line).has_value());
        }
      });
    }
  }
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    ASSERT_FALSE(line.empty());
    // The first letter names the writer and so the exact line expected; a mixed or cut line
    // differs from it.
    const int writer = line[0] - 'a';
    EXPECT_EQ(line, std::string(3000 + writer * 100, line[0]));
  }
  // 8 writers with 200 lines each make 1600; a lost line changes the count even when the remaining
  // ones are whole.
  EXPECT_EQ(count, writers * lines_each);
}

TEST_F(FsTest, AnAppendAfterACutLineStartsALineOfItsOwn) {
  struct Case {
    std::string_view name;
    std::optional<std::string> before;
    std::string after;
  };
  // Only the last byte matters: if it is not a newline, one is added before the new line. The cut
  // text itself stays, even when it ends in half of a two-byte character.
  const Case cases[] = {
      {"no file", std::nullopt, "new\n"},
      {"an empty file", "", "new\n"},
      {"a whole last line", "old\n", "old\nnew\n"},
      {"a last line cut short", "{\"old\":", "{\"old\":\nnew\n"},
      {"cut inside a character", "{\"text\":\"caf\xc3", "{\"text\":\"caf\xc3\nnew\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::path log = m_folder / "history.jsonl";
    // Removing a file that is not there is no error, so the first case passes here too. An empty
    // optional then means no file at all, unlike the empty string.
    stdfs::remove(log);
    if (c.before) {
      ASSERT_TRUE(write_file(log, *c.before).has_value());
    }
    ASSERT_TRUE(append_line(log, "new").has_value());
    EXPECT_EQ(read_file(log).value(), c.after);
  }
}

TEST_F(FsTest, CreateFoldersMakesParentsAndRefusesAFileInTheWay) {
  ASSERT_TRUE(create_folders(m_folder / "a" / "b" / "c").has_value());
  // Folders that already exist count as success, so callers may repeat the call.
  ASSERT_TRUE(create_folders(m_folder / "a" / "b").has_value());
  EXPECT_TRUE(stdfs::is_directory(m_folder / "a" / "b" / "c"));
  std::ofstream(m_folder / "file") << "x";
  EXPECT_FALSE(create_folders(m_folder / "file" / "sub").has_value());
}

TEST(IoError, DescribesLikeTheSystem) {
  // A bare number gets the system's text with the number added, and to_core_error keeps that
  // wording behind its own prefix. A text given to other() comes back unchanged.
  EXPECT_EQ(IoError::from_os(ENOENT).description(), "No such file or directory (os error 2)");
  EXPECT_EQ(to_core_error(IoError::from_os(ENOENT)).to_string(),
            "io error: No such file or directory (os error 2)");
  EXPECT_EQ(IoError::other("stream did not contain valid UTF-8").description(),
            "stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace mq::util::fs
