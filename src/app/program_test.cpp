// Tests of the morvaquentis program itself: a start that cannot build its window.
#include "util/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// Starts the built program as a child process with no display to open, and checks that the failure
// reaches the exit code, the error output and the log. The child gets a temporary folder as its
// home, so the log that is read holds only what this run wrote.
const std::string program = MQ_BINARY_DIR "/src/app/morvaquentis";

// Everything the day files under the home's log folder hold.
std::string logged(const fs::path& logs) {
  // A missing log folder gives an empty text instead of an exception, so the test fails on its own
  // expectations.
  std::string all;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(logs, error)) {
    std::ifstream in(entry.path());
    all += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

TEST(Program, AStartWithoutADisplayGoesThroughTheFatalPathIntoTheLog) {
  // mkdtemp replaces the six X characters inside this string, so it must be writable, and the
  // folder's name is read from it afterwards.
  std::string pattern = (fs::temp_directory_path() / "mq-program-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path home = pattern;
  auto output = mq::util::process::run({
      .program = program,
      .env_set = {{"QUILLARET_HOME", home.string()}, {"MORVAQUENTIS_LOG", "on"}, {"SHELL", "/bin/sh"}},
      .env_remove = {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"},
      .time_limit = std::chrono::seconds(60),
  });
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->termination.exit_code, 101);
  const std::string said = "failed to start morvaquentis: cannot open the display";
  EXPECT_NE(output->err.find(said + "\n"), std::string::npos) << output->err;
  const std::string log = logged(home / "ui-state" / "logs");
  EXPECT_NE(log.find(R"("kind":"panic","at":")"), std::string::npos) << log;
  // The closing quote and brace show that the message ends the record, with nothing added after
  // it.
  EXPECT_NE(log.find(R"("text":")" + said + R"("})"), std::string::npos) << log;
  fs::remove_all(home);
}

}  // namespace
