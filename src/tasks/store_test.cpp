// Tests of the files the store refuses as task lists, and of the lines too long to hold.
#include "tasks/store.h"
#include "tasks/transfer.h"
#include "tasks/writers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

namespace mq::tasks {
namespace {

namespace fs = std::filesystem;

class ListFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name and this process: two runs of the suite at once (two checkouts on one
    // machine) must not share a list.
    m_dir = fs::path(testing::TempDir()) / "list-files" /
            (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // `<dir>/<name>/app.jsonl`, its folder made.
  fs::path list_in(std::string_view name) {
    const fs::path path = m_dir / name / "app.jsonl";
    fs::create_directories(path.parent_path());
    return path;
  }

  fs::path m_dir;
};

// A named pipe held every reader until some writer came, a device never ended and a sparse file
// of a tebibyte asked for more memory than there is: each is refused at once, saying what it is,
// and nothing is appended to it.
TEST_F(ListFiles, WhatIsNoTaskListIsRefusedForReadingAndWriting) {
  const fs::path pipe = list_in("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path device = list_in("device");
  fs::create_symlink("/dev/zero", device);
  const fs::path folder = list_in("folder");
  fs::create_directories(folder);
  const fs::path sparse = list_in("sparse");
  std::ofstream(sparse) << "";
  fs::resize_file(sparse, std::uintmax_t{1} << 40);

  const auto not_regular = [](const fs::path& path, std::string_view kind) {
    return "io error: " + path.string() + " is " + std::string(kind) +
           ", not a regular file, so it is not used as a task list";
  };
  struct Case {
    std::string_view name;
    fs::path path;
    std::string message;
  };
  const Case cases[] = {
      {"named pipe", pipe, not_regular(pipe, "a named pipe")},
      {"link to a device", device, not_regular(device, "a character device")},
      {"folder", folder, not_regular(folder, "a folder")},
      {"sparse tebibyte", sparse,
       "io error: " + sparse.string() + " holds 1099511627776 bytes, more than the 1073741824 a task list may hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_list(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind(), "ioError");
    EXPECT_EQ(read.error().to_string(), c.message);
    EXPECT_TRUE(load_at(c.path).empty());
    const auto added = write_add(c.path, {.text = "x"});
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().kind(), "ioError");
    const auto done = set_done_at(c.path, 1, true);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().kind(), "ioError");
  }
  EXPECT_EQ(fs::file_size(sparse), std::uintmax_t{1} << 40);
}

// A line far longer than any the programs write is dropped unread, so a file without line ends
// never has to be held whole; it still numbers the lines after it.
TEST_F(ListFiles, AnOverlongLineIsSkippedAndStillCounts) {
  const std::string overlong((std::size_t{16} << 20) + 1, 'x');
  const fs::path path = list_in("long");
  std::ofstream(path, std::ios::binary) << R"({"op":"add","text":"a"})" "\n"
                                        << overlong << "\n"
                                        << R"({"op":"add","text":"b"})" "\n"
                                        << R"({"op":"add","text":")" << overlong << "\"}";
  const auto read = read_list(path);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 2U);
  EXPECT_EQ((*read)[0].id, 1U);
  EXPECT_EQ((*read)[1].id, 3U);
  EXPECT_EQ((*read)[1].text, "b");
}

// `count` bytes of the file from `offset` (fewer at its end), read without the rest of it: a list
// near the limit is a gibibyte.
std::string bytes_at(const fs::path& path, std::uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Whether some process waits for a flock on the file (a "->" line of /proc/locks names it).
bool someone_waits_for(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// The limit was checked on the length seen before the shared lock and the read went on to the
// length taken under it: a list that grew while the reader waited was read whole (at 4 GiB a
// listing answered after 7.6 s, at 1 TiB nothing answered at all).
TEST_F(ListFiles, AListThatGrewWhileTheReaderWaitedIsRefused) {
  const fs::path path = list_in("growing");
  std::ofstream(path, std::ios::binary) << R"({"op":"add","text":"a"})" "\n";
  const int holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  auto reading = std::async(std::launch::async, [&] { return read_list(path); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!someone_waits_for(path) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool waited = someone_waits_for(path);
  // Sparse: the list is past the limit without taking the disk.
  ASSERT_EQ(::ftruncate(holder, static_cast<off_t>(max_list_bytes + 1)), 0);
  ASSERT_EQ(::flock(holder, LOCK_UN), 0);
  ::close(holder);
  ASSERT_TRUE(waited) << "the reader never waited for the lock";
  const auto read = reading.get();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().to_string(),
            "io error: " + path.string() + " holds 1073741825 bytes, more than the 1073741824 a task list may hold");
}

// A write at the limit was made and then reported as failed, and every later read was refused
// until the file was cut by hand. It is now refused before anything is written. Only the import
// reads the sparse gibibyte (once, for the tasks it holds); the others refuse on its length.
TEST_F(ListFiles, AWriteThatWouldPassTheLimitWritesNothing) {
  const fs::path path = list_in("full");
  const std::string first = R"({"op":"add","text":"a"})" "\n";
  std::ofstream(path, std::ios::binary) << first;
  const auto near_the_limit = [&](std::uint64_t room) {
    fs::resize_file(path, max_list_bytes - room);
    return fs::file_size(path);
  };
  const std::string document =
      R"({"format":"morvaquentis-tasks","version":1,"tasks":[{"title":"t","state":"done"}]})";
  struct Case {
    std::string_view name;
    std::function<std::expected<void, CoreError>()> write;
  };
  const auto done = [](auto result) -> std::expected<void, CoreError> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  const Case cases[] = {
      {"add", [&] { return done(write_add(path, {.text = "x"})); }},
      {"mark done", [&] { return done(set_done_at(path, 1, true)); }},
      {"import", [&] { return done(import_at(path, "p", document)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uintmax_t size = near_the_limit(20);
    const auto refused = c.write();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), "ioError");
    EXPECT_TRUE(refused.error().to_string().ends_with(
        "more would take it past the 1073741824 a task list may hold, so nothing was written"))
        << refused.error().to_string();
    EXPECT_EQ(fs::file_size(path), size);
  }
  // The check is on the line at hand: one that fits is written.
  const std::uintmax_t before = near_the_limit(4096);
  ASSERT_TRUE(write_add(path, {.text = "x"}).has_value());
  const std::uintmax_t after = fs::file_size(path);
  EXPECT_GT(after, before);
  EXPECT_LE(after, max_list_bytes);
  EXPECT_EQ(bytes_at(path, 0, first.size()), first);
  // The line starts a line of its own after the unended zeros, and ends the file.
  const std::string added = bytes_at(path, before, static_cast<std::size_t>(after - before));
  EXPECT_TRUE(added.starts_with("\n{") && added.ends_with("}\n")) << added;
  EXPECT_NE(added.find(R"("text":"x")"), std::string::npos) << added;
}

// A failed open was taken for a missing list, so a socket, a link loop or a dangling link read as
// an empty list (and a write through a dangling link made a file where it pointed). Only a list
// that does not exist is empty.
TEST_F(ListFiles, OnlyAMissingListIsEmpty) {
  const fs::path socket_path = list_in("socket");
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const fs::path loop = list_in("loop");
  fs::create_symlink(loop, loop);
  const fs::path dangling = list_in("dangling");
  const fs::path nowhere = m_dir / "nowhere.jsonl";
  fs::create_symlink(nowhere, dangling);
  const fs::path missing = list_in("missing");

  struct Case {
    std::string_view name;
    fs::path path;
    std::string message;  // empty: an empty list
  };
  const Case cases[] = {
      {"socket", socket_path,
       "io error: " + socket_path.string() + " is a socket, not a regular file, so it is not used as a task list"},
      {"link loop", loop,
       "io error: " + loop.string() + " cannot be opened as a task list: Too many levels of symbolic links (os error 40)"},
      {"dangling link", dangling,
       "io error: " + dangling.string() + " is a link to " + nowhere.string() +
           ", which does not exist, so it is not used as a task list"},
      {"missing list", missing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = read_list(c.path);
    if (c.message.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().to_string();
      EXPECT_TRUE(read->empty());
      continue;
    }
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().to_string(), c.message);
    const auto added = write_add(c.path, {.text = "x"});
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().to_string(), c.message);
  }
  EXPECT_FALSE(fs::exists(nowhere));
  ::close(listening);
}

}  // namespace
}  // namespace mq::tasks
