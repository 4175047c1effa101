// Tests of the writer: preamble on every opening, dropped records, the daily cap, retention,
// output windows, and the entry points with the log switched off.
#include "diagnostics/log_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "diagnostics/diagnostics.h"
#include "diagnostics/writer.h"

namespace mq::diagnostics {
namespace {

namespace fs = std::filesystem;

// Runs the writer's parts against a temporary folder and reads the day files back line by line.
// The fixture gives each Log a clock that stands still at noon, so expected stamps can be written
// out in full. Some tests pass entries through a Queue and a real writer thread, others call Log
// directly. The tests outside the fixture cover the entry points with the log off and the reading
// of the window's records.
util::time::SystemTime at(int y, unsigned m, unsigned d) {
  using namespace std::chrono;
  return time_point_cast<system_clock::duration>(sys_days{year{y} / month{m} / day{d}} + hours{12});
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep test processes running side by side out of each
    // other's folders. Removing the folder first clears what an interrupted run with the same id
    // may have left.
    m_folder = fs::temp_directory_path() /
               ("mq-log-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  Log make_log(util::time::SystemTime when = at(2025, 3, 10)) {
    // The "logs" folder is not created here, so the first opening has to make it. The clock
    // captures `when` by value because it outlives this call.
    return Log(m_folder / "logs", Fields{{"fmt", 1}, {"boot", "b"}}, [when] { return when; });
  }
  fs::path day_file(int y, unsigned m, unsigned d) const {
    return m_folder / "logs" / day_file_name(Day{y, m, d});
  }
  // Runs a writer over `queue` until it is drained and closed.
  static void drain(Queue& queue, Log& log) {
    // Closing comes before the writer starts: the loop handles what is already queued and then
    // returns, so join cannot wait forever. After join the file can be read without a race.
    queue.close();
    OutputWindows output;
    std::thread writer([&] { writer_loop(queue, log, output); });
    writer.join();
  }

  fs::path m_folder;
};

TEST_F(LogTest, EveryStartWritesThePreambleToTodaysFile) {
  // Each pass has a fresh Queue and Log, like a new start of the program on the same day. The
  // second opening must append, which leaves two preambles in one file.
  for (int start = 0; start < 2; ++start) {
    Queue queue;
    Log log = make_log();
    ASSERT_EQ(queue.try_push(StartMarker{}), Queue::Push::queued);
    drain(queue, log);
  }
  const auto lines = lines_of(day_file(2025, 3, 10));
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line, R"({"ts":"2025-03-10T12:00:00.000","kind":"open","fmt":1,"boot":"b"})");
  }
}

TEST_F(LogTest, AFullQueueCountsLossesAndTheNextRecordReportsThem) {
  Queue queue;
  for (std::size_t i = 0; i < Queue::default_capacity; ++i) {
    ASSERT_EQ(queue.try_push(RecordEntry{"{\"n\":" + std::to_string(i) + "}", {2025, 3, 10}, false}),
              Queue::Push::queued);
  }
  // The queue is full, so this record is refused and only counted; its text never reaches the
  // file.
  EXPECT_EQ(queue.try_push(RecordEntry{"{\"lost\":1}", {2025, 3, 10}, false}), Queue::Push::full);
  Log log = make_log();
  drain(queue, log);
  const auto lines = lines_of(day_file(2025, 3, 10));
  // The two extra lines are the preamble and the "dropped" record, which comes ahead of the first
  // queued entry.
  ASSERT_EQ(lines.size(), Queue::default_capacity + 2);
  EXPECT_EQ(lines[1], R"({"ts":"2025-03-10T12:00:00.000","kind":"dropped","records":1})");
  EXPECT_EQ(lines[2], R"({"n":0})");
  EXPECT_EQ(queue.try_push(StartMarker{}), Queue::Push::closed);
}

TEST_F(LogTest, TheDailyCapKeepsOnlyErrorLevelRecordsUntilTheDayChanges) {
  fs::create_directories(m_folder / "logs");
  {
    std::ofstream create(day_file(2025, 3, 10));
  }
  // The file reaches the cap without 64 MiB being written, so the first append already finds it
  // full.
  fs::resize_file(day_file(2025, 3, 10), daily_cap);  // sparse
  Log log = make_log();
  // This record sets off the "truncated" line but is not written itself, as it is not error-level.
  log.append({2025, 3, 10}, false, R"({"kind":"session"})");
  log.append({2025, 3, 10}, true, R"({"kind":"error"})");
  log.append({2025, 3, 11}, false, R"({"kind":"next day"})");

  std::ifstream in(day_file(2025, 3, 10));
  // Skips the filler, so that only lines written by this test are read.
  in.seekg(static_cast<std::streamoff>(daily_cap));
  std::vector<std::string> tail;
  for (std::string line; std::getline(in, line);) tail.push_back(line);
  const std::string open = R"({"ts":"2025-03-10T12:00:00.000","kind":"open","fmt":1,"boot":"b"})";
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_EQ(tail[0], open);
  // The count includes the preamble and its line feed: 67108864 + 65 + 1 = 67108930.
  EXPECT_EQ(tail[1], R"({"ts":"2025-03-10T12:00:00.000","kind":"truncated","cap":67108864,"bytes":)" +
                         std::to_string(daily_cap + open.size() + 1) + "}");
  EXPECT_EQ(tail[2], R"({"kind":"error"})");
  // The cap belongs to one file, so an ordinary record of the next day is written again.
  EXPECT_EQ(lines_of(day_file(2025, 3, 11)).back(), R"({"kind":"next day"})");
}

TEST_F(LogTest, AFolderThatCannotBeMadeStopsTheLog) {
  fs::create_directories(m_folder);
  // A plain file where the folder should be makes creating the folder fail.
  std::ofstream(m_folder / "logs") << "a file in the way";
  Log log = make_log();
  EXPECT_FALSE(log.ensure_open({2025, 3, 10}));
  EXPECT_TRUE(log.stopped());
}

TEST_F(LogTest, RetentionKeepsTodayAndTheSixDaysBefore) {
  const fs::path logs = m_folder / "logs";
  fs::create_directories(logs);
  // With 10 March as today, 4 March is the oldest day kept. The name without leading zeros still
  // counts as a day file and goes, while a later day stays. The last two names are not day file
  // names, so their age does not matter.
  const std::string names[] = {"morvaquentis-2025-03-03.log", "morvaquentis-2025-2-28.log",
                               "morvaquentis-2025-03-04.log", "morvaquentis-2025-03-10.log",
                               "morvaquentis-2025-03-11.log", "notes.txt",
                               "morvaquentis-2025-03-10.log.bak"};
  for (const auto& name : names) std::ofstream(logs / name) << "x";
  retain(logs, Day{2025, 3, 10});
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(logs)) left.push_back(entry.path().filename());
  // A directory is listed in no fixed order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{
                      "morvaquentis-2025-03-04.log", "morvaquentis-2025-03-10.log",
                      "morvaquentis-2025-03-10.log.bak", "morvaquentis-2025-03-11.log",
                      "notes.txt"}));
}

TEST_F(LogTest, OutputWindowsBecomeOneRecordPerThread) {
  OutputWindows output;
  // 400 µs falls under 1 ms, and 12 ms falls between 10 and 100 ms, so those two counters become
  // 1. The bytes add up to 3100, the largest chunk is 3000 and the longest time is 12000 µs.
  output.note("t1", 100, std::chrono::microseconds(400));
  output.note("t1", 3000, std::chrono::milliseconds(12));
  Log log = make_log();
  flush_windows(log, output.take());
  flush_windows(log, output.take());  // nothing new: no record
  const auto lines = lines_of(day_file(2025, 3, 10));
  // One line is the preamble and the other the single "output" record; the second take had nothing
  // to add.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            R"({"ts":"2025-03-10T12:00:00.000","kind":"output","thread":"t1","chunks":2,"bytes":3100,)"
            R"("largest":3000,"emitUnder1ms":1,"emitUnder10ms":0,"emitUnder100ms":1,"emitUnder1s":0,)"
            R"("emitFrom1s":0,"emitMaxMicros":12000})");
}

// The test environment switches the log off (MORVAQUENTIS_LOG=off).
TEST(LogOff, WarningsStillPrintAndNothingIsWritten) {
  // With the log on, the calls below could write real records, so the test stops here in that
  // case.
  ASSERT_FALSE(enabled());
  ::testing::internal::CaptureStderr();
  warned("[test] something \"odd\"");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[test] something \"odd\"\n");
  // "uncaught" is a kind that would be logged, so the missing folder below is due to the switch
  // and not to a skipped kind.
  from_interface({Record{.kind = "uncaught"}}, 2);
  session("t1", "kill");
  EXPECT_FALSE(start());
  const char* home = std::getenv("QUILLARET_HOME");
  // The path below cannot be built from a null pointer, so the variable must be set.
  ASSERT_NE(home, nullptr);
  EXPECT_FALSE(fs::exists(fs::path(home) / "ui-state" / "logs"));
}

TEST(Records, ReadOnlyWhatTheWindowMaySend) {
  struct Case {
    std::string_view name;
    std::string_view json;
    bool ok;
  };
  // Unknown keys such as "extra" are ignored, and null is accepted for "threadId" and "data". A
  // missing "kind", a list as "data" or a bare object instead of a list makes the whole read fail.
  const Case cases[] = {
      {"full", R"([{"kind":"paint","threadId":"t","data":{"a":1},"extra":[]}])", true},
      {"nulls", R"([{"kind":"census","threadId":null,"data":null}])", true},
      {"no kind", R"([{"data":{}}])", false},
      {"data not an object", R"([{"kind":"paint","data":[1]}])", false},
      {"not a list", R"({"kind":"paint"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(util::json::read_text<std::vector<Record>>(c.json).has_value(), c.ok);
  }
}

}  // namespace
}  // namespace mq::diagnostics
