// Tests of copying records: what is left out, copies that meet in one folder, and recognising a
// record that a folder already holds a copy of.
#include "util/copy_tree.h"

#include "util/fd.h"
#include "util/same_content.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <expected>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A name that appears in a folder at the very moment a copy claims it, whatever the copy looked at
// before: the rename, link or folder creation that claims the name meets it already there. Set
// by a test for one claim; every call goes on to the system's own function.
namespace {

// Exercises copy_tree, keep_copy, keep_copy_once and sweep_interrupted_copies on real files, in a
// fresh folder under /tmp for each test. To stage a race without a second thread, the program
// defines rename, renameat, renameat2, linkat and mkdirat itself: each hands its target to
// appear_if_named, which runs an armed action once, and then forwards to the next definition of
// the same symbol. The wrappers and the tests share the global `appearing` without a lock, so a
// test arms it just before one copy and resets it right after.
struct AppearingName {
  // The last path component to wait for; empty means nothing is armed. It is cleared when the
  // action fires, which is how a test learns that the claim was reached.
  std::string name;
  std::function<void()> make;
  // A file system without RENAME_NOREPLACE, to reach the claims made another way.
  bool no_exclusive_rename = false;
};

// Unarmed at the start, so copies running on several threads only read it. Arming it while more
// than one of them runs would be a data race.
AppearingName appearing;

// Compares only the last component, so a full path and a bare name relative to a folder descriptor
// both match. With "2026-01-02T03-04-05Z" armed, "2026-01-02T03-04-05Z-2" passes by without
// firing.
void appear_if_named(const char* path) {
  if (appearing.name.empty() || path == nullptr) return;
  const char* slash = std::strrchr(path, '/');
  if (appearing.name != (slash == nullptr ? path : slash + 1)) return;
  // The action is moved out and the name cleared before the call, so a wrapper reached from inside
  // the action finds nothing armed instead of starting it again.
  auto make = std::move(appearing.make);
  appearing.name.clear();
  make();
}

template <typename Function>
Function next_definition(const char* symbol) {
  // RTLD_NEXT searches the objects loaded after this one, so it finds the system's function.
  // Calling that function by its plain name would enter the wrapper again without end.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  appear_if_named(to);
  // Looked up on the first call and kept; the initialization of a local static is thread-safe,
  // which matters because copies run on several threads at once.
  static const auto system = next_definition<int (*)(const char*, const char*)>("rename");
  return system(from, to);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  appear_if_named(to);
  static const auto system = next_definition<int (*)(int, const char*, int, const char*)>("renameat");
  return system(from_folder, from, to_folder, to);
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned int flags) noexcept {
  // Refuses before appear_if_named, so the armed name survives this attempt and fires at whatever
  // claim the copy falls back on. Renames without RENAME_NOREPLACE still go through.
  if (appearing.no_exclusive_rename && (flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;
    return -1;
  }
  appear_if_named(to);
  static const auto system = next_definition<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return system(from_folder, from, to_folder, to, flags);
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept {
  appear_if_named(to);
  static const auto system = next_definition<int (*)(int, const char*, int, const char*, int)>("linkat");
  return system(from_folder, from, to_folder, to, flags);
}

extern "C" int mkdirat(int folder, const char* path, mode_t mode) noexcept {
  appear_if_named(path);
  static const auto system = next_definition<int (*)(int, const char*, mode_t)>("mkdirat");
  return system(folder, path, mode);
}

namespace mq::util::fs {
namespace {

namespace stdfs = std::filesystem;

class CopyTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: a socket's path must fit in sun_path.
    std::string pattern = "/tmp/mq-ct-XXXXXX";
    // mkdtemp writes the generated name over the X's in place, so it needs the mutable buffer, and
    // `pattern` holds the real path only after this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error_code overload reports instead of throwing, so a failed cleanup doesn't turn a
    // passed test into a failed one.
    stdfs::remove_all(m_folder, ignored);
  }
  const stdfs::path& folder() const { return m_folder; }

 private:
  stdfs::path m_folder;
};

// Creates missing parent folders and replaces the content of an existing file. The temporary
// stream closes at the end of its statement, so the content is there for the next reader.
void write(const stdfs::path& file, const std::string& content) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

// A file that can't be opened reads as an empty string, so a comparison with non-empty content
// also checks that the file exists.
std::string read(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void make_socket(const stdfs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, to leave room for the terminating null that strcpy writes into sun_path.
  ASSERT_LT(path.string().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, path.c_str());
  // bind is what creates the entry on disk; it stays there after the descriptor is closed, so no
  // listener is needed.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

// A left-out entry is no failure: copy_tree succeeds, returns the list of what it skipped and
// still copies the ordinary file beside it.
TEST_F(CopyTreeTest, LeavesOutWhatIsNoFileFolderOrLink) {
  struct Case {
    std::string_view name;
    std::function<void(const stdfs::path& from)> make;
    std::vector<std::pair<std::string, LeftOutKind>> left_out;  // relative to from
  };
  std::string deep = "d";
  // Starts from one component and adds copy_depth_limit more, so the path is one folder deeper
  // than the limit: a limit of 3 would give "d/d/d/d". That last folder is the one reported, and
  // the file in it is lost with it.
  for (int level = 1; level <= copy_depth_limit; ++level) deep += "/d";
  const std::vector<Case> cases{
      {"a named pipe", [](const stdfs::path& from) { ASSERT_EQ(::mkfifo((from / "run" / "pipe").c_str(), 0600), 0); },
       {{"run/pipe", LeftOutKind::named_pipe}}},
      {"a socket", [](const stdfs::path& from) { make_socket(from / "run" / "s"); }, {{"run/s", LeftOutKind::socket}}},
      {"folders nested without end",
       [&](const stdfs::path& from) { write(from / deep / "f", "lost"); },
       {{deep, LeftOutKind::nested_too_deep}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::path from = folder() / "from";
    const stdfs::path to = folder() / "to";
    // The cases share both folders, so anything left by the previous case would show up in this
    // one's result.
    stdfs::remove_all(from);
    stdfs::remove_all(to);
    write(from / "run" / "state.json", "{}");
    c.make(from);
    const auto copied = copy_tree(from, to);
    ASSERT_TRUE(copied) << copied.error().description();
    std::vector<LeftOut> expected;
    for (const auto& [name, kind] : c.left_out) expected.push_back({.path = from / name, .kind = kind});
    // Compares the whole list, so an entry reported needlessly fails as well. The paths are those
    // of the source, not of the destination.
    EXPECT_EQ(*copied, expected);
    EXPECT_EQ(read(to / "run" / "state.json"), "{}");
    for (const auto& [name, kind] : c.left_out) {
      // symlink_status doesn't follow links, so even a dangling link under the name would count as
      // present.
      EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(to / name))) << name;
    }
  }
}

// "run" is a folder in the source and a plain file in the destination, so the folder can't be made
// there. The error must carry the source path of the entry as well as the system's text.
TEST_F(CopyTreeTest, AFailureNamesTheEntry) {
  write(folder() / "from" / "run" / "state.json", "{}");
  write(folder() / "to" / "run", "in the way");
  const auto copied = copy_tree(folder() / "from", folder() / "to");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().description(), (folder() / "from" / "run").string() + ": File exists (os error 17)");
}

TEST_F(CopyTreeTest, CopiesAtOnceIntoOneFolderTakeSeparateNames) {
  constexpr int copies = 8;
  constexpr int files = 40;
  for (int c = 0; c < copies; ++c) {
    // Every file holds the number of its source, so a kept folder that mixed two sources would
    // contain a foreign number.
    for (int f = 0; f < files; ++f) write(folder() / std::to_string(c) / "run" / std::to_string(f), std::to_string(c));
  }
  const stdfs::path shelf = folder() / "runs" / "main";
  // Sized before the threads start: each thread assigns only its own element, so the vector needs
  // no lock.
  std::vector<std::expected<KeptCopy, IoError>> kept(copies);
  // Holds the threads back until all eight have arrived, so that their claims on the one name
  // overlap as far as possible.
  std::barrier start(copies);
  {
    // The jthreads join when this block ends, so every result is written before the checks below
    // read it.
    std::vector<std::jthread> threads;
    for (int c = 0; c < copies; ++c) {
      // `c` is captured by value because the loop changes it while earlier threads still run; the
      // rest outlives the threads and is taken by reference.
      threads.emplace_back([&, c] {
        start.arrive_and_wait();
        kept[c] = keep_copy(folder() / std::to_string(c), shelf, "2026-01-02T03-04-05Z");
      });
    }
  }
  std::set<stdfs::path> names;
  for (int c = 0; c < copies; ++c) {
    SCOPED_TRACE(c);
    ASSERT_TRUE(kept[c]) << kept[c].error().description();
    names.insert(kept[c]->path);
    std::size_t count = 0;
    for (const auto& entry : stdfs::directory_iterator(kept[c]->path / "run")) {
      EXPECT_EQ(read(entry.path()), std::to_string(c));
      ++count;
    }
    EXPECT_EQ(count, static_cast<std::size_t>(files));
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(copies));
  // One of the copies gets the plain stamp; the others have to settle for different names.
  EXPECT_TRUE(names.contains(shelf / "2026-01-02T03-04-05Z"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator(shelf)) ++entries;
  EXPECT_EQ(entries, static_cast<std::size_t>(copies)) << "no temporary stays behind";
}

TEST_F(CopyTreeTest, SweepTakesOnlyCopiesNobodyIsWriting) {
  const stdfs::path shelf = folder() / "runs" / "main";
  write(folder() / "record" / "state.json", "{}");
  ASSERT_TRUE(keep_copy(folder() / "record", shelf, "2026-01-02T03-04-05Z"));
  // What a copy killed part-way leaves: its temporary, under the name keep_copy gives it.
  write(shelf / ".copying-2026-01-02T03-04-06Z-4242-0" / "half", "x");

  // A copy still running holds the folder's shared lock: its temporary is not a leftover.
  auto running = open_fd(shelf.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(running);
  // A flock lock belongs to the open file description, not to the process, so this one stands in
  // for a lock held by another running copy.
  ASSERT_EQ(::flock(running->get(), LOCK_SH), 0);
  EXPECT_TRUE(sweep_interrupted_copies(shelf).empty());
  EXPECT_TRUE(stdfs::exists(shelf / ".copying-2026-01-02T03-04-06Z-4242-0"));
  // Closes the only descriptor of that description, which releases the lock and makes the
  // temporary a leftover.
  running->reset();

  EXPECT_EQ(sweep_interrupted_copies(shelf),
            std::vector<stdfs::path>{shelf / ".copying-2026-01-02T03-04-06Z-4242-0"});
  EXPECT_EQ(read(shelf / "2026-01-02T03-04-05Z" / "state.json"), "{}");
  // A shelf that doesn't exist gives an empty list, like one with nothing to sweep.
  EXPECT_TRUE(sweep_interrupted_copies(folder() / "missing").empty());
}

TEST_F(CopyTreeTest, ANameTakenWhileTheCopyClaimsItIsLeftAsItIsAndTheCopyTakesTheNext) {
  // Renaming a file, a link or an empty folder over one of its kind replaces it without a word:
  // only a claim that fails when the name is there keeps what appeared meanwhile.
  struct Case {
    std::string_view name;
    std::function<void(const stdfs::path& record)> make_record;
    std::function<void(const stdfs::path& at)> make_theirs;
    bool no_exclusive_rename;
  };
  const auto a_file = [](const stdfs::path& at) { write(at, "theirs"); };
  const auto an_empty_folder = [](const stdfs::path& at) { stdfs::create_directory(at); };
  const std::vector<Case> cases{
      {"a file", [](const stdfs::path& record) { write(record, "ours"); }, a_file, false},
      {"a link", [](const stdfs::path& record) { stdfs::create_symlink("ours", record); }, a_file, false},
      {"an empty folder", [](const stdfs::path& record) { stdfs::create_directory(record); }, an_empty_folder, false},
      {"a file, without an exclusive rename", [](const stdfs::path& record) { write(record, "ours"); }, a_file, true},
      {"an empty folder, without an exclusive rename",
       [](const stdfs::path& record) { stdfs::create_directory(record); }, an_empty_folder, true},
  };
  const std::string stamp = "2026-01-02T03-04-05Z";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const stdfs::path record = folder() / "record";
    const stdfs::path shelf = folder() / "runs" / "main";
    stdfs::remove_all(record);
    stdfs::remove_all(shelf);
    // Made up front because the action creates its folder with create_directory, which needs an
    // existing parent.
    stdfs::create_directories(shelf);
    c.make_record(record);
    struct stat theirs{};
    // Armed with the final name, so the action fires at the claim itself, after any check the copy
    // made beforehand.
    appearing = {.name = stamp,
                 .make = [&] {
                   c.make_theirs(shelf / stamp);
                   ASSERT_EQ(::lstat((shelf / stamp).c_str(), &theirs), 0);
                 },
                 .no_exclusive_rename = c.no_exclusive_rename};
    const auto kept = keep_copy(record, shelf, stamp);
    // Read before the reset below, which empties the name in any case.
    const bool appeared = appearing.name.empty();
    // Reset before the assertions: one that fails leaves the test at once, and the armed action
    // refers to locals that would then be gone.
    appearing = {};
    ASSERT_TRUE(appeared) << "the claim never reached the name";
    ASSERT_TRUE(kept) << kept.error().description();
    EXPECT_EQ(kept->path, shelf / (stamp + "-2"));
    struct stat after{};
    ASSERT_EQ(::lstat((shelf / stamp).c_str(), &after), 0);
    // The inode tells apart what looks alike: an empty folder replaced by another empty folder
    // would pass a check of content alone.
    EXPECT_EQ(after.st_ino, theirs.st_ino) << "what appeared under the name was replaced";
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(read(shelf / stamp), "theirs");
    } else {
      EXPECT_TRUE(stdfs::is_empty(shelf / stamp));
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator(shelf)) ++entries;
    // Two entries: the one that appeared and the copy named with "-2".
    EXPECT_EQ(entries, 2U) << "no temporary stays behind";
  }
}

TEST_F(CopyTreeTest, AKeptCopyOfTheSameContentIsFoundAndAnyDifferenceMakesANewOne) {
  struct Case {
    std::string_view name;
    std::function<void(const stdfs::path& record)> change;  // after the first copy was kept
    bool found;                                             // the first copy serves again
  };
  // The changes are picked to defeat shortcuts: "abd" has the size of "abc", the added file has no
  // bytes, and an empty folder adds no file at all.
  const std::vector<Case> cases{
      {"nothing changed", [](const stdfs::path&) {}, true},
      {"a named pipe, which no copy holds, appeared",
       [](const stdfs::path& record) { ASSERT_EQ(::mkfifo((record / "pipe").c_str(), 0600), 0); }, true},
      {"one byte changed", [](const stdfs::path& record) { write(record / "run" / "log", "abd"); }, false},
      {"a file grew", [](const stdfs::path& record) { write(record / "run" / "log", "abcd"); }, false},
      {"a file was added", [](const stdfs::path& record) { write(record / "run" / "more", ""); }, false},
      {"a file was removed", [](const stdfs::path& record) { stdfs::remove(record / "state.json"); }, false},
      {"an empty folder was added", [](const stdfs::path& record) { stdfs::create_directory(record / "empty"); }, false},
      {"a link points elsewhere",
       [](const stdfs::path& record) {
         stdfs::remove(record / "latest");
         stdfs::create_symlink("run", record / "latest");
       },
       false},
      {"a file became a link to the same content",
       [](const stdfs::path& record) {
         // Reading state.json through the link still gives "{}", so a comparison that followed
         // links would find the same bytes under that name.
         stdfs::rename(record / "state.json", record / "run" / "state.json");
         stdfs::create_symlink("run/state.json", record / "state.json");
       },
       false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // Each case has folders of its own, named by its index, so nothing needs clearing between
    // cases.
    const stdfs::path record = folder() / std::to_string(i) / "record";
    const stdfs::path shelf = folder() / std::to_string(i) / "shelf";
    write(record / "state.json", "{}");
    write(record / "run" / "log", "abc");
    stdfs::create_symlink("state.json", record / "latest");
    auto first = keep_copy_once(record, shelf, "2026-01-02T03-04-05Z");
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->earlier);
    c.change(record);

    auto again = keep_copy_once(record, shelf, "2026-01-02T03-04-06Z");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->earlier, c.found);
    // The second call brings a later stamp, so a new copy takes that name without a suffix, while
    // a match returns the first path and leaves the new stamp unused.
    EXPECT_EQ(again->path, c.found ? first->path : shelf / "2026-01-02T03-04-06Z");
  }
}

// The temporary holds exactly the record's content, so only its name can keep keep_copy_once from
// taking it for an earlier copy.
TEST_F(CopyTreeTest, ACopyCutShortIsNoKeptCopy) {
  const stdfs::path record = folder() / "record";
  const stdfs::path shelf = folder() / "runs" / "main";
  write(record / "state.json", "{}");
  // Whole, but under the temporary name of a copy whose process ended before it named it.
  write(shelf / ".copying-2026-01-02T03-04-05Z-4242-0" / "state.json", "{}");
  auto kept = keep_copy_once(record, shelf, "2026-01-02T03-04-06Z");
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->earlier);
  EXPECT_EQ(kept->path, shelf / "2026-01-02T03-04-06Z");
}

}  // namespace
}  // namespace mq::util::fs
