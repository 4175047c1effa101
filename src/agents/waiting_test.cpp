// Waiting and working marks on a real folder: late folders, marks set when armed, disarm order.
#include "agents/waiting.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <thread>
#include <mutex>
#include <tuple>

namespace mq::agents::waiting {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Report = std::tuple<std::string, Fact, bool>;

// Collects mark changes from real file watches and compares them, in order, with what creating,
// removing, arming and disarming should produce. The emitter it hands out appends to a list under
// a mutex, because reports may come from another thread, and wakes a test blocked in wait_for.
// Tests wait for a number of reports before the next file change, then compare the whole list, so
// an extra or misplaced report fails them as well.
class Reports {
 public:
  [[nodiscard]] Emitter emitter() {
    return [this](std::string_view id, Fact fact, bool present) {
      {
        std::lock_guard guard(m_mutex);
        m_reports.emplace_back(std::string(id), fact, present);
      }
      // The lock is already released here, so the woken test can take it at once.
      m_changed.notify_all();
    };
  }
  [[nodiscard]] std::vector<Report> all() {
    std::lock_guard guard(m_mutex);
    return m_reports;
  }
  bool wait_for(std::size_t count) {
    std::unique_lock guard(m_mutex);
    // The count is tested before sleeping, so reports that came earlier are not missed. The result
    // is false when 5 s pass without enough of them.
    return m_changed.wait_for(guard, 5s, [&] { return m_reports.size() >= count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Report> m_reports;
};

// Each test gets an empty folder of its own as the root against which the relative mark paths are
// resolved.
class Marks : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("mq-marks-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }
  void touch(const fs::path& file) { std::ofstream(m_root / file) << ""; }
  fs::path m_root;
  Watches m_watches;
  Reports m_reports;
};

TEST_F(Marks, FolderMissingThenCreated) {
  m_watches.arm("t1", {.waiting_file = ".mq/state/waiting", .working_file = std::nullopt}, m_root, m_reports.emitter());
  // The thread is listed from the moment it is armed, although neither the file nor its folders
  // exist yet.
  EXPECT_EQ(m_watches.marks().size(), 1u);
  fs::create_directories(m_root / ".mq" / "state");
  touch(".mq/state/waiting");
  // Waiting here keeps the creation and the later removal apart, so each has to give its own
  // report.
  ASSERT_TRUE(m_reports.wait_for(1));
  // A neighbour in the watched folder must not be reported as a mark.
  touch(".mq/state/other");
  fs::remove(m_root / ".mq/state/waiting");
  ASSERT_TRUE(m_reports.wait_for(2));
  // Gives a wrong extra report time to arrive before the list is compared exactly.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_reports.all(), (std::vector<Report>{{"t1", Fact::waiting, true}, {"t1", Fact::waiting, false}}));
  const auto marks = m_watches.marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_FALSE(marks[0].waiting);
  EXPECT_FALSE(marks[0].working);
}

TEST_F(Marks, SetWhenArmedAndClearedInOrder) {
  touch("waiting");
  touch("working");
  m_watches.arm("t1", {.waiting_file = "./waiting", .working_file = "working"}, m_root, m_reports.emitter());
  // There is no wait before this comparison: marks that are already set must be reported by the
  // time arm returns, waiting before working.
  EXPECT_EQ(m_reports.all(), (std::vector<Report>{{"t1", Fact::waiting, true}, {"t1", Fact::working, true}}));
  const auto marks = m_watches.marks();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_TRUE(marks[0].waiting && marks[0].working);
  // Arming again first reports the earlier set marks as cleared.
  m_watches.arm("t1", {.waiting_file = "waiting", .working_file = "working"}, m_root, m_reports.emitter());
  // Disarming reports both set marks as cleared but leaves the files alone, as the test of
  // "waiting" below confirms.
  m_watches.disarm("t1", m_reports.emitter());
  EXPECT_EQ(m_reports.all(), (std::vector<Report>{{"t1", Fact::waiting, true},
                                                   {"t1", Fact::working, true},
                                                   {"t1", Fact::waiting, false},
                                                   {"t1", Fact::working, false},
                                                   {"t1", Fact::waiting, true},
                                                   {"t1", Fact::working, true},
                                                   {"t1", Fact::waiting, false},
                                                   {"t1", Fact::working, false}}));
  EXPECT_TRUE(fs::exists(m_root / "waiting"));
  EXPECT_TRUE(m_watches.marks().empty());
}

TEST_F(Marks, ClearIsSilentAndUnusablePathsArmNothing) {
  touch("waiting");
  m_watches.arm("t1", {.waiting_file = "waiting", .working_file = std::nullopt}, m_root, m_reports.emitter());
  // An absolute path and one that climbs out of the root both give no watch, so t2 gets no entry,
  // just like t3, which names no files.
  m_watches.arm("t2", {.waiting_file = "/etc/passwd", .working_file = "../outside"}, m_root, m_reports.emitter());
  m_watches.arm("t3", {}, m_root, m_reports.emitter());
  ASSERT_EQ(m_watches.marks().size(), 1u);
  m_watches.clear();
  EXPECT_TRUE(m_watches.marks().empty());
  // Only the report from arming is there: clear drops the set mark of t1 without reporting it as
  // cleared.
  EXPECT_EQ(m_reports.all(), (std::vector<Report>{{"t1", Fact::waiting, true}}));
}

}  // namespace
}  // namespace mq::agents::waiting
