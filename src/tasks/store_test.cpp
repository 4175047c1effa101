// Tests of the files the store refuses as task lists, and of the lines too long to hold.
#include "tasks/store.h"
#include "tasks/writers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace mq::tasks {
namespace {

namespace fs = std::filesystem;

class ListFiles : public testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(testing::TempDir()) / "list-files" /
            testing::UnitTest::GetInstance()->current_test_info()->name();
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

}  // namespace
}  // namespace mq::tasks
