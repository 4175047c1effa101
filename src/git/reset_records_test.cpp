// Tests of what a worktree reset does with the run records it takes away: the room their copies
// take, deletions cut short, entries the user may not read, names that could forge a log line,
// and two processes resetting one worktree.
#include "git/chains.h"

#include "git/reset_records.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "git/test_user.h"
#include "git/write.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mq::git::write::reset_record_tests {
namespace {

using testing::git_ok;
using testing::RepoWithOrigin;
using testing::TempDir;
using testing::read_file;
using testing::record_entries;
using testing::write_file;
using Path = std::filesystem::path;

// Disk that the files and folders under `folder` take, each counted once however many names it
// has (as du counts).
std::uintmax_t disk_use_once(const Path& folder) {
  // An inode number is unique only within one file system, so the device goes into the key beside
  // it.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::uintmax_t bytes = 0;
  // The recursive iterator yields what lies under the folder but not the folder itself, so the
  // list starts with it.
  std::vector<Path> paths{folder};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) paths.push_back(entry.path());
  for (const auto& path : paths) {
    struct stat status{};
    // lstat measures a link rather than its target. A further name of an inode already seen makes
    // insert report false and adds nothing, and an entry that cannot be read is passed over.
    if (::lstat(path.c_str(), &status) != 0 || !seen.insert({status.st_dev, status.st_ino}).second) continue;
    // st_blocks counts units of 512 bytes whatever block size the file system uses. It gives the
    // room really allocated, which can differ from the file's length.
    bytes += static_cast<std::uintmax_t>(status.st_blocks) * 512;
  }
  return bytes;
}

// The records a reset kept for `branch`, each a folder (or file) under the shelf.
std::vector<Path> shelf_records(const testing::TempHome& home, const std::string& branch) {
  std::vector<Path> out;
  const Path shelf = home.path() / "ui-state" / "runs" / branch;
  // A shelf that was never made means no record was kept, so the caller gets an empty list instead
  // of an exception from the iterator.
  if (!std::filesystem::is_directory(shelf)) return out;
  for (const auto& entry : std::filesystem::directory_iterator(shelf)) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// "name=content;" of every file of a kept record, names in order.
std::string record_files(const Path& record) {
  std::vector<std::string> files;
  for (const auto& file : std::filesystem::recursive_directory_iterator(record)) {
    if (file.is_regular_file()) {
      // Paths are taken relative to the record, so its stamped name doesn't enter the text and
      // records can be compared by content: run/state.json holding {} gives "run/state.json={};".
      // Empty folders leave no trace in the result.
      files.push_back(file.path().lexically_relative(record).string() + "=" + read_file(file.path()) + ";");
    }
  }
  std::sort(files.begin(), files.end());
  std::string out;
  for (const auto& file : files) out += file;
  return out;
}

// Gives the owner every permission on `path` and what lies under it, so the test can read and
// remove what a record's owner had closed.
void opened_to_owner(const Path& path) {
  // The permissions are added before the folder is listed, because a closed folder cannot be
  // iterated. Each level is therefore opened on the way down.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path))) return;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    // permissions() follows links by default, so going on into a link would change its target,
    // which may lie outside the tree.
    if (!std::filesystem::is_symlink(entry.symlink_status())) opened_to_owner(entry.path());
  }
}

// Only the start of a line counts, so a prefix in the middle of a line is not a match. The tests
// rely on this to tell a real log line from text quoted inside one.
std::vector<std::string> lines_beginning(const std::string& text, std::string_view prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

TEST(ResetRecords, AFileWithManyNamesTakesNoMoreRoomInTheHomeThanInTheWorktree) {
  struct Case {
    std::string_view name;
    std::vector<std::string> more_names;  // relative to .vzk
    bool name_outside = false;            // one more name outside the worktree
  };
  std::vector<std::string> beside;
  std::vector<std::string> spread;
  for (int n = 1; n <= 32; ++n) {
    beside.push_back("run/big-" + std::to_string(n));
    // n % 4 spreads the 32 names over the folders 0 to 3, eight in each: n = 5 gives
    // "run/1/deeper/big-5". The names of one file then lie in different folders of the record.
    spread.push_back("run/" + std::to_string(n % 4) + "/deeper/big-" + std::to_string(n));
  }
  const std::vector<Case> cases{
      {"32 more names beside it", beside},
      {"32 more names spread over folders", spread},
      {"more names inside and one outside the record", {"run/other"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh home for each case starts with an empty shelf, which the check for exactly one kept
    // record needs.
    testing::TempHome home;
    RepoWithOrigin fixture;
    ASSERT_TRUE(exclude_ours(fixture.repo));
    const Path vzk = fixture.repo / ".vzk";
    std::string content(std::size_t{1} << 20, '\0');
    // The letters repeat every 26 bytes, and 4096 leaves a remainder of 14 when divided by 26, so
    // neighbouring 4 KiB blocks differ and a block copied to the wrong place would show in the
    // content check.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    write_file(vzk / "run" / "big", content);
    write_file(vzk / "run" / "state.json", "{}");
    for (const auto& name : c.more_names) {
      // create_hard_link does not make missing folders, so the parent of each name has to exist
      // first.
      std::filesystem::create_directories((vzk / name).parent_path());
      std::filesystem::create_hard_link(vzk / "run" / "big", vzk / name);
    }
    // The source file then has three links while the record holds just two of them, so the link
    // count of the source doesn't tell how many names the copy will have.
    if (c.name_outside) std::filesystem::create_hard_link(vzk / "run" / "big", fixture.dir.path() / "outside");
    // Measured before the reset, which takes the record out of the worktree.
    const std::uintmax_t in_worktree = disk_use_once(vzk);

    const auto reset = reset_worktree(fixture.repo);
    ASSERT_TRUE(reset) << reset.error().to_string();
    const auto kept = shelf_records(home, "main");
    ASSERT_EQ(kept.size(), 1U);
    // Copying each name separately would take about 33 MiB in the first two cases, against little
    // more than 1 MiB here.
    EXPECT_LE(disk_use_once(kept.front()), in_worktree);
    struct stat first{};
    ASSERT_EQ(::lstat((kept.front() / "run" / "big").c_str(), &first), 0);
    // The first two cases expect 32 + 1 = 33 links, the last 1 + 1 = 2, since the name outside the
    // record is not part of the copy.
    EXPECT_EQ(first.st_nlink, c.more_names.size() + 1) << "each name of the record names the one copy";
    for (const auto& name : c.more_names) {
      struct stat other{};
      ASSERT_EQ(::lstat((kept.front() / name).c_str(), &other), 0) << name;
      EXPECT_EQ(other.st_ino, first.st_ino) << name;
    }
    EXPECT_EQ(read_file(kept.front() / "run" / "big"), content);
    EXPECT_EQ(record_entries(fixture.repo), std::vector<std::string>{});
  }
}

// The names of the worktree's top-level folders removed while `act` runs.
std::vector<std::string> folders_removed_during(const Path& root, const std::function<void()>& act) {
  // Non-blocking, so that the read loop ends with an error once the queue is drained instead of
  // waiting for more events.
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  EXPECT_GE(watch, 0);
  // The watch has to be in place before act runs, as earlier removals are not reported. It covers
  // direct entries of root only, and a rename within root raises no IN_DELETE, so a folder that is
  // renamed and then removed shows up once, under its last name.
  EXPECT_GE(::inotify_add_watch(watch, root.c_str(), IN_DELETE), 0);
  act();
  std::vector<std::string> removed;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0) break;
    // Events have varying length: a fixed header followed by len bytes of name, padded with null
    // bytes. The step at the end of the loop must add both parts to land on the next header.
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // The name is read up to its first null byte, which drops the padding. Removed plain files
      // lack IN_ISDIR and are ignored.
      if ((event->mask & IN_ISDIR) != 0 && event->len > 0) removed.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  std::sort(removed.begin(), removed.end());
  return removed;
}

TEST(ResetRecords, RecordsAreDeletedOnlyUnderANameThatSaysSoAndAHalfDeletedOneIsFinishedNotKept) {
  struct Case {
    std::string_view name;
    bool current = false;   // a .vzk record
    bool leftover = false;  // a whole .vzk.reset- record of an earlier reset
    // What the shelf must hold afterwards, one record_files text per record in sorted order. The
    // half-deleted folder's events.log appears in no case.
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases{
      {"a half-deleted folder alone", false, false, {}},
      {"beside a record", true, false, {"runs/r/state.json=now;"}},
      {"beside a record and a leftover", true, true, {"old.json=before;", "runs/r/state.json=now;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    RepoWithOrigin fixture;
    ASSERT_TRUE(exclude_ours(fixture.repo));
    // What a reset killed while deleting a kept record leaves: part of it, under its deleting name.
    write_file(fixture.repo / ".vzk.deleting-4242-1-0" / "runs" / "r" / "events.log", "half");
    if (c.current) write_file(fixture.repo / ".vzk" / "runs" / "r" / "state.json", "now");
    if (c.leftover) write_file(fixture.repo / ".vzk.reset-1-2" / "old.json", "before");

    // Declared outside the lambda so the result outlives it. A default std::expected<void, ...>
    // counts as success, so the check below depends on the lambda having assigned it.
    std::expected<void, CoreError> reset;
    const auto removed = folders_removed_during(fixture.repo, [&] { reset = reset_worktree(fixture.repo); });
    ASSERT_TRUE(reset) << reset.error().to_string();
    EXPECT_EQ(record_entries(fixture.repo), std::vector<std::string>{});
    EXPECT_EQ(git_ok(fixture.repo, {"status", "--porcelain", "--untracked-files=all"}), "");
    std::vector<std::string> kept;
    for (const auto& record : shelf_records(home, "main")) kept.push_back(record_files(record));
    // The shelf is ordered by record name, the expected texts by content, so they are sorted again
    // before comparing.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    // The last 1 is the half-deleted folder, which is there in every case: the three cases expect
    // 1, 2 and 3 removed folders.
    const std::size_t records = (c.current ? 1 : 0) + (c.leftover ? 1 : 0) + 1;
    ASSERT_EQ(removed.size(), records) << ::testing::PrintToString(removed);
    for (const auto& name : removed) EXPECT_TRUE(name.starts_with(".vzk.deleting-")) << name;
  }
}

TEST(ResetRecords, WhatItsOwnerClosedIsKeptWholeAndTheResetFinishes) {
  const testing::BoundUser user = testing::bound_user();
  // Root passes permission checks regardless of the mode bits, so the closed entries would prove
  // nothing without another user to run as.
  if (!user.available) GTEST_SKIP() << "running as root, and there is no user nobody to run the reset as";
  using std::filesystem::perms;
  struct Case {
    std::string_view name;
    std::function<void(const Path& vzk)> make;
    std::string kept;  // the files of the kept record
  };
  const std::vector<Case> cases{
      {"a file without read permission",
       [](const Path& vzk) {
         write_file(vzk / "run" / "secret", "s");
         std::filesystem::permissions(vzk / "run" / "secret", perms::none);
       },
       "run/secret=s;run/state.json={};"},
      {"a folder without any permission",
       [](const Path& vzk) {
         write_file(vzk / "run" / "closed" / "f", "f");
         std::filesystem::permissions(vzk / "run" / "closed", perms::none);
       },
       "run/closed/f=f;run/state.json={};"},
      {"a folder that can be listed but not searched",
       [](const Path& vzk) {
         write_file(vzk / "run" / "listed" / "f", "f");
         // Read without search permission lets the names be listed, but nothing inside can be
         // opened or examined by path.
         std::filesystem::permissions(vzk / "run" / "listed", perms::owner_read);
       },
       "run/listed/f=f;run/state.json={};"},
      {"a folder that cannot be written",
       [](const Path& vzk) {
         write_file(vzk / "run" / "fixed" / "f", "f");
         std::filesystem::permissions(vzk / "run" / "fixed", perms::owner_read | perms::owner_exec);
       },
       "run/fixed/f=f;run/state.json={};"},
      {"the record folder itself",
       [](const Path& vzk) { std::filesystem::permissions(vzk, perms::none); }, "run/state.json={};"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempHome home;
    RepoWithOrigin fixture;
    TempDir notes;
    ASSERT_TRUE(exclude_ours(fixture.repo));
    const Path vzk = fixture.repo / ".vzk";
    // Written before c.make runs, because the last case closes .vzk itself and nothing could be
    // added afterwards by an ordinary user.
    write_file(vzk / "run" / "state.json", "{}");
    c.make(vzk);
    // Comes after the whole record is built, so that the closed entries are handed over as well.
    testing::give_all_to({fixture.dir.path(), home.path(), notes.path()}, user.as);

    // The reset runs in a child process under the chosen user, and its error comes back as text,
    // with an empty string standing for success.
    const auto reset = testing::in_child(user.as, home.path(), notes.path(), [&] {
      const auto done = reset_worktree(fixture.repo);
      return done ? std::string() : done.error().to_string();
    });
    // Whatever happened, the test's folders must be readable and removable again.
    if (std::filesystem::exists(vzk)) opened_to_owner(vzk);
    // A failing ASSERT leaves the test at once, so these checks stand after the step that reopens
    // the folders.
    ASSERT_TRUE(reset.exited);
    ASSERT_EQ(reset.code, 0) << reset.said << "\n" << reset.logged;
    EXPECT_EQ(record_entries(fixture.repo), std::vector<std::string>{});
    const auto kept = shelf_records(home, "main");
    ASSERT_EQ(kept.size(), 1U);
    // Opened first so that record_files can read the copy whatever permissions it carries.
    opened_to_owner(kept.front());
    EXPECT_EQ(record_files(kept.front()), c.kept);
    const auto lines = lines_beginning(reset.logged, "[reset] ");
    ASSERT_EQ(lines.size(), 1U) << reset.logged;
    EXPECT_NE(lines.front().find("[reset] the run's record was preserved at " + kept.front().string()),
              std::string::npos)
        << lines.front();
    EXPECT_EQ(lines.front().find("left out"), std::string::npos) << lines.front();
  }
}

TEST(ResetRecords, ANameCannotForgeALogLine) {
  testing::TempHome home;
  RepoWithOrigin fixture;
  ASSERT_TRUE(exclude_ours(fixture.repo));
  write_file(fixture.repo / ".vzk" / "run" / "state.json", "{}");
  // The newline would start a second line that looks like a genuine report, and the escape byte
  // begins a terminal sequence that erases a line. The hex escape ends at "[", which is no hex
  // digit.
  const std::string forged = "p\n[reset] the run's record was preserved at elsewhere\x1b[2K";
  // A named pipe is left out of the copy and therefore named in the log, which is how the crafted
  // name gets there.
  ASSERT_EQ(::mkfifo((fixture.repo / ".vzk" / "run" / forged).c_str(), 0600), 0);

  ::testing::internal::CaptureStderr();
  const auto reset = reset_worktree(fixture.repo);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reset) << reset.error().to_string();
  const auto lines = lines_beginning(logged, "[reset] ");
  // An unescaped newline in the name would make this two lines, as the forged part begins with the
  // same prefix.
  ASSERT_EQ(lines.size(), 1U) << logged;
  EXPECT_NE(lines.front().find("/.vzk/run/p\\n[reset] the run's record was preserved at elsewhere\\u{1b}[2K (a named pipe)"),
            std::string::npos)
      << lines.front();
  // Searches everything that was logged, not just the reset's own line.
  EXPECT_EQ(logged.find('\x1b'), std::string::npos);
}

TEST(ResetRecords, TwoProcessesResettingOneWorktreeKeepEachRecordOnce) {
  testing::TempHome home;
  RepoWithOrigin fixture;
  TempDir notes;
  ASSERT_TRUE(exclude_ours(fixture.repo));
  constexpr int rounds = 4;
  constexpr int files = 60;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    // Each round writes its own number into all files. A shelf does not take the same content
    // twice, so rounds with equal content would leave one record instead of four.
    for (int f = 0; f < files; ++f) write_file(fixture.repo / ".vzk" / "run" / std::to_string(f), std::to_string(round));
    int go[2];
    // The pipe serves as a starting gate: a read returns end of file once every write end is
    // closed. Close-on-exec keeps programs started by a child from holding an end.
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
      const std::string error_file = (notes.path() / ("error-" + std::to_string(round) + "-" + std::to_string(c))).string();
      // Output still buffered would be copied into the child by fork and could be written twice.
      std::fflush(nullptr);
      const pid_t child = ::fork();
      // The child has to end in _exit, or it would go on through the loop and the rest of the test
      // as a second test runner.
      if (child == 0) {
        ::close(go[1]);
        char byte = 0;
        (void)::read(go[0], &byte, 1);  // until the parent lets both go
        const auto reset = reset_worktree(fixture.repo);
        if (!reset) {
          // Parent and child share no memory after the fork, so the error text travels through a
          // file that the parent reads if the exit status is bad.
          const int fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
          const std::string text = reset.error().to_string();
          (void)::write(fd, text.data(), text.size());
        }
        ::_exit(reset ? 0 : 1);
      }
      ASSERT_GT(child, 0);
      children.push_back(child);
    }
    ::close(go[0]);
    ::close(go[1]);
    // Both children are collected before the next round writes new files, so a reset never runs
    // into a record still being made.
    for (std::size_t c = 0; c < children.size(); ++c) {
      int status = 0;
      ASSERT_EQ(::waitpid(children[c], &status, 0), children[c]);
      const Path error_file = notes.path() / ("error-" + std::to_string(round) + "-" + std::to_string(c));
      // The exit code means something only after a normal exit, so a child killed by a signal
      // fails here too.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << (std::filesystem::exists(error_file) ? read_file(error_file) : std::string("no error written"));
    }
    EXPECT_EQ(record_entries(fixture.repo), std::vector<std::string>{});
  }
  const auto kept = shelf_records(home, "main");
  std::vector<std::string> contents;
  for (const auto& record : kept) contents.push_back(record_files(record));
  std::sort(contents.begin(), contents.end());
  std::vector<std::string> expected;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::string> entries;
    for (int f = 0; f < files; ++f) entries.push_back("run/" + std::to_string(f) + "=" + std::to_string(round) + ";");
    // The same strings are sorted the same way as in record_files. The order is by character, not
    // by number: "run/10=0;" comes before "run/1=0;" because "0" sorts before "=".
    std::sort(entries.begin(), entries.end());
    std::string line;
    for (const auto& entry : entries) line += entry;
    expected.push_back(line);
  }
  std::sort(expected.begin(), expected.end());
  // Equality covers losses, duplicates and partial copies at once: four records, each with all 60
  // files of a single round.
  EXPECT_EQ(contents, expected);
}

}  // namespace
}  // namespace mq::git::write::reset_record_tests
