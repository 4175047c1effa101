// Tests of file access inside a root: confinement, listing order, read limits and writes.
#include "files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace mq::fs {
namespace {

namespace stdfs = std::filesystem;

// Reads in binary so that bytes compare exactly; a file that cannot be opened gives "", the same
// as an empty one.
std::string content(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `outside` is a sibling of the root under one base folder, so links can leave the root while
    // TearDown still removes everything in one go.
    m_base = stdfs::temp_directory_path() / ("mq-files-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, which would otherwise
    // make creating the links fail.
    stdfs::remove_all(m_base);
    m_root = m_base / "root";
    stdfs::create_directories(m_root / "src");
    stdfs::create_directories(m_base / "outside");
    std::ofstream(m_base / "outside" / "secret.txt") << "secret";
    stdfs::create_directory_symlink(m_base / "outside", m_root / "out");
    stdfs::create_symlink(m_base / "outside" / "secret.txt", m_root / "secret-link");
  }
  void TearDown() override { stdfs::remove_all(m_base); }

  stdfs::path m_base;
  stdfs::path m_root;
};

TEST_F(FilesTest, ResolveInsideKeepsPathsInTheRoot) {
  struct Case {
    std::string relative;
    std::optional<stdfs::path> joined;  // none: pathOutsideRoot
  };
  // "a//b/" resolves although neither folder exists, so resolving does not require the target to
  // be there. "a/../b" is refused even though it would end inside the root, and "out" because the
  // link itself already leads elsewhere.
  const Case cases[] = {
      {"", m_root},
      {".", m_root},
      {"./", m_root},
      {"a//b/", m_root / "a" / "b"},
      {"src/./x.md", m_root / "src" / "x.md"},
      {"../x", std::nullopt},
      {"a/../b", std::nullopt},
      {"/etc", std::nullopt},
      {"out", std::nullopt},
      {"out/secret.txt", std::nullopt},
      {"secret-link", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    auto resolved = resolve_inside(m_root, c.relative);
    if (c.joined) {
      ASSERT_TRUE(resolved);
      EXPECT_EQ(*resolved, *c.joined);
    } else {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().kind(), "pathOutsideRoot");
    }
  }
  EXPECT_EQ(resolve_inside(m_root, "../x").error().to_string(),
            "'../x' is outside the root '" + m_root.string() + "' and will not be touched");
}

TEST_F(FilesTest, ListsFoldersFirstThenNamesIgnoringCase) {
  const stdfs::path folder = m_root / "src";
  std::ofstream(folder / "b.txt") << "";
  stdfs::create_directory(folder / "A");
  std::ofstream(folder / "a.txt") << "";
  stdfs::create_directory(folder / "Z");
  // Here .git is a file, not a folder: the listing leaves it out by name, whatever its type. The
  // match is exact, so .gitignore and .github stay.
  std::ofstream(folder / ".git") << "gitdir: elsewhere";
  std::ofstream(folder / ".gitignore") << "";
  stdfs::create_directory(folder / ".github");
  // The listing looks at the link itself without following it, so this shows among the files even
  // though it points to a folder.
  stdfs::create_directory_symlink(folder / "A", folder / "link-to-A");
  // The trailing slash is trimmed before names are appended; otherwise paths would read "src//A".
  auto listed = tree::list(m_root.string(), "src/");
  ASSERT_TRUE(listed);
  std::vector<std::string> shown;
  for (const auto& entry : *listed) shown.push_back(entry.path + (entry.is_dir ? "/" : ""));
  // Within each group the lowercase names decide: "." sorts before letters, so .github precedes
  // "a" and "z", and .gitignore precedes "a.txt".
  EXPECT_EQ(shown, (std::vector<std::string>{"src/.github/", "src/A/", "src/Z/", "src/.gitignore",
                                             "src/a.txt", "src/b.txt", "src/link-to-A"}));
  EXPECT_EQ(tree::to_json(listed->front()).dump(), R"({"path":"src/.github","name":".github","isDir":true})");
  EXPECT_EQ(tree::list(m_root.string(), "src/missing").error().kind(), "ioError");
  EXPECT_EQ(tree::list(m_root.string(), "out").error().kind(), "pathOutsideRoot");
}

TEST_F(FilesTest, ReadsTextUpToTheLimit) {
  // The limit itself is still accepted; one byte more is refused.
  std::ofstream(m_root / "exact.txt") << std::string(read_limit, 'a');
  std::ofstream(m_root / "over.txt") << std::string(read_limit + 1, 'a');
  // The byte 0xff cannot occur in UTF-8, so a single one is enough to make the file not text.
  std::ofstream(m_root / "binary.bin") << "\xff";
  std::ofstream(m_root / "empty.txt") << "";
  std::ofstream(m_root / "crlf.txt") << "\xef\xbb\xbfline\r\n";
  EXPECT_EQ(edit::read(m_root.string(), "exact.txt")->size(), read_limit);
  EXPECT_EQ(edit::read(m_root.string(), "over.txt").error().serialize().dump(),
            R"({"data":{"bytes":2097153,"limit":2097152,"path":"over.txt"},"kind":"fileTooLarge",)"
            R"("leftBehind":[],"message":"'over.txt' is 2097153 bytes; the limit for a file tab is 2097152"})");
  EXPECT_EQ(edit::read(m_root.string(), "binary.bin").error().kind(), "fileNotText");
  EXPECT_EQ(*edit::read(m_root.string(), "empty.txt"), "");
  // The byte order mark and the CR survive, so an editor can write back the file's own bytes.
  EXPECT_EQ(*edit::read(m_root.string(), "crlf.txt"), "\xef\xbb\xbfline\r\n");
  EXPECT_EQ(edit::read(m_root.string(), "src").error().kind(), "ioError");
  EXPECT_EQ(edit::read(m_root.string(), "secret-link").error().kind(), "pathOutsideRoot");
}

TEST_F(FilesTest, WritesReplaceExistingFilesOnlyAndKeepTheirMode) {
  std::ofstream(m_root / "run.sh") << "old";
  ::chmod((m_root / "run.sh").c_str(), 0754);
  ASSERT_TRUE(edit::write(m_root.string(), "run.sh", "new"));
  EXPECT_EQ(content(m_root / "run.sh"), "new");
  struct stat info {};
  ASSERT_EQ(::stat((m_root / "run.sh").c_str(), &info), 0);
  // The mask drops the file type bits and compares permissions alone. They must be carried over on
  // purpose, because an atomic replace puts a new file in place of the old one.
  EXPECT_EQ(info.st_mode & 0777, 0754u);

  EXPECT_EQ(edit::write(m_root.string(), "new.md", "x").error().kind(), "notAnExistingFile");
  EXPECT_EQ(edit::write(m_root.string(), "src", "x").error().kind(), "notAnExistingFile");
  EXPECT_EQ(edit::write(m_root.string(), "out/secret.txt", "x").error().kind(), "pathOutsideRoot");
  EXPECT_EQ(content(m_base / "outside" / "secret.txt"), "secret");
  EXPECT_FALSE(stdfs::exists(m_root / "new.md"));
  // Listing the whole root shows that neither the successful write nor the refused ones left a
  // temporary file behind. The names are sorted because directory iteration has no defined order.
  std::vector<std::string> names;
  for (const auto& entry : stdfs::directory_iterator(m_root)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out", "run.sh", "secret-link", "src"}));
}

TEST_F(FilesTest, RefusesRootsThatAreEmptyOrRelative) {
  std::ofstream(m_root / "a.txt") << "a";
  const auto cwd = stdfs::current_path();
  // Inside the root, each of these roots would lead to the real a.txt if it were taken from the
  // current folder, so a missing check would show up as a successful read or write.
  stdfs::current_path(m_root);
  for (const std::string root : {"", ".", "src/.."}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(edit::read(root, "a.txt").error().kind(), "pathOutsideRoot");
    EXPECT_EQ(tree::list(root, "").error().kind(), "pathOutsideRoot");
    EXPECT_EQ(edit::write(root, "a.txt", "b").error().kind(), "pathOutsideRoot");
  }
  // The current folder belongs to the whole process, so it is restored before TearDown deletes the
  // root and other tests run.
  stdfs::current_path(cwd);
  EXPECT_EQ(content(m_root / "a.txt"), "a");
}

// Special files are refused without being opened for a blocking read.
TEST_F(FilesTest, ReadsOnlyRegularFiles) {
  // Nobody writes to this pipe, so a plain blocking open would hang the test; the non-blocking
  // open returns at once and the type check then refuses it.
  ASSERT_EQ(::mkfifo((m_root / "pipe").c_str(), 0600), 0);
  const auto piped = edit::read(m_root.string(), "pipe");
  ASSERT_FALSE(piped);
  EXPECT_EQ(piped.error().kind(), "ioError");
  // An endless device whose reported size says nothing about its content; it is refused by type
  // before any read. It lies outside the root, hence the direct call.
  EXPECT_EQ(edit::read_text_file("/dev/zero", "/dev/zero").error().kind(), "ioError");
}

TEST_F(FilesTest, WritingThroughALinkInsideTheRootUpdatesItsTarget) {
  std::ofstream(m_root / "src" / "real.md") << "old";
  // The target is relative to the link's own folder, so it stays inside the root.
  stdfs::create_symlink("src/real.md", m_root / "link.md");
  ASSERT_TRUE(edit::write(m_root.string(), "link.md", "new"));
  // The write goes to the resolved path. Replacing link.md itself would turn the link into a
  // regular file and leave real.md with the old text.
  EXPECT_TRUE(stdfs::is_symlink(m_root / "link.md"));
  EXPECT_EQ(content(m_root / "src" / "real.md"), "new");
  EXPECT_EQ(*edit::read(m_root.string(), "link.md"), "new");
}

}  // namespace
}  // namespace mq::fs
