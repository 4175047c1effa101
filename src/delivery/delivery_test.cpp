// The text of a delivered task, and the delivery state and its file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "delivery/order.h"
#include "delivery/state.h"
#include "util/fs.h"

namespace mq::tasks {
namespace {

namespace stdfs = std::filesystem;

// Pins down the exact text typed for a task, the strict reading and stable writing of the state
// file, and the rules that move the watermark and the count. The first two tests are pure tables
// of input and expected output. The DeliveryState tests give each case an empty home folder
// through an environment variable, so Delivery reads and writes a real file there. The long
// scenario is one sequence: each step relies on the watermark and count left by those before it.
TEST(ForTask, ComposesTheTypedText) {
  const std::string lead = "Implementa esta tarea del registro del hilo: ";
  struct Case {
    std::string_view name;
    std::string text;
    std::string description;
    std::string typed;
  };
  // In the last row the literal is split before "c" because a hex escape takes in every hex digit
  // after it: "\x01c" would be one character. The two rows with CR differ on purpose: in a task
  // text it is a blank and becomes a space, in a description it is dropped, so "\rrm" leaves "rm".
  const Case cases[] = {
      {"blanks and a tab collapse", " \u00a0fix   \tthe build\u3000", "", lead + "«fix the build»\r"},
      {"U+FEFF is blank", "\ufefffix\ufeff", "", lead + "«fix»\r"},
      {"U+0085 is no blank but a control", "a\u0085b", "", lead + "«ab»\r"},
      {"a blank description is none", "fix", " \n\t\u2028 ", lead + "«fix»\r"},
      {"a description is pasted", "fix", "  line one\n  line two \n", "\x1b[200~" + lead + "«fix»\nline one\n  line two\x1b[201~\r"},
      {"a paste end in a description cannot end the paste", "fix", "go\x1b[201~\x1b[A\rrm",
       "\x1b[200~" + lead + "«fix»\ngo[201~[Arm\x1b[201~\r"},
      {"controls in the text go, CR is a blank", "a\x1b[201~\rb\x7f\x01" "c", "", lead + "«a[201~ bc»\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(order::for_task(c.text, c.description), c.typed);
  }
}

TEST(DeliveryFile, ReadsStrictlyAndKeepsOtherKeys) {
  // The keys come shuffled to show that the output order does not depend on the input: known keys
  // first, then the unknown ones sorted, and "t1" with no fields written with its defaults.
  const auto read = delivery::parse(
      R"({"zeta":[1],"threads":{"t2":{"watermark":4,"note":"x","listening":true},"t1":{}},"enabled":true,"alpha":{"b":1}})");
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(delivery::serialize(*read), R"({
  "enabled": true,
  "threads": {
    "t1": {
      "listening": false,
      "watermark": 0
    },
    "t2": {
      "listening": true,
      "watermark": 4,
      "note": "x"
    }
  },
  "alpha": {
    "b": 1
  },
  "zeta": [
    1
  ]
})");
  struct Bad {
    std::string_view text;
    std::string message;
  };
  // The expected columns are part of the contract: in the first row the second `enabled` key ends
  // at column 25.
  const Bad bad[] = {
      {R"({"enabled":true,"enabled":false})", "duplicate field `enabled` at line 1 column 25"},
      {R"({"threads":{"t":{"watermark":1,"watermark":2}}})", "duplicate field `watermark` at line 1 column 42"},
      {R"({"enabled":true} x)", "trailing characters at line 1 column 18"},
      {R"([])", "invalid type: sequence, expected struct Stored at line 1 column 0"},
      {R"({"threads":{"t":5}})", "invalid type: integer `5`, expected struct StoredThread at line 1 column 17"},
      {R"({"enabled":"yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 16"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    const auto refused = delivery::parse(b.text);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), b.message);
  }
}

class DeliveryState : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    m_home = stdfs::temp_directory_path() / ("mq-delivery-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left.
    stdfs::remove_all(m_home);
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
  }
  void TearDown() override { stdfs::remove_all(m_home); }
  static std::vector<ThreadTask> tasks(std::initializer_list<std::uint64_t> ids) {
    std::vector<ThreadTask> out;
    for (const auto id : ids) out.push_back({.id = id, .text = "t" + std::to_string(id)});
    return out;
  }
  // A file that cannot be read gives an empty string, so a comparison fails instead of the test
  // crashing.
  std::string file() const {
    const auto text = util::fs::read_file(m_home / "ui-state" / "delivery.json");
    return text ? *text : "";
  }
  stdfs::path m_home;
};

TEST_F(DeliveryState, NextDeliveredWroteAndGesture) {
  delivery::Delivery state;
  // Unsorted and with a repeated id, since next_for must rely on neither order nor uniqueness.
  const auto seven = tasks({4, 9, 6, 6});
  EXPECT_FALSE(state.next_for("t", seven));  // switched off
  ASSERT_TRUE(state.set_enabled(true).has_value());
  EXPECT_FALSE(state.next_for("t", seven));  // not listening
  // First registration: the greatest known id, 3, becomes the watermark, so tasks already there
  // are not delivered.
  ASSERT_TRUE(state.set_listening("t", true, tasks({3})).has_value());
  EXPECT_EQ(file(), "{\n  \"enabled\": true,\n  \"threads\": {\n    \"t\": {\n      \"listening\": true,\n      \"watermark\": 3\n    }\n  }\n}");

  // Smallest id above the watermark, the first of equal ids.
  ASSERT_TRUE(state.next_for("t", seven));
  EXPECT_EQ(state.next_for("t", seven)->id, 4u);
  ASSERT_TRUE(state.delivered("t", 4).has_value());
  EXPECT_EQ(state.next_for("t", seven)->text, "t6");
  // A delivered id below the watermark still counts.
  ASSERT_TRUE(state.delivered("t", 2).has_value());
  // Two deliveries are counted, while the watermark stays at max(4, 2) = 4.
  EXPECT_EQ(state.state().threads.at(0).consecutive, 2u);
  EXPECT_EQ(state.next_for("t", seven)->id, 6u);

  // Only the very next id is taken as the user's own.
  ASSERT_TRUE(state.wrote("t", 6).has_value());
  EXPECT_EQ(state.next_for("t", seven)->id, 6u);
  ASSERT_TRUE(state.wrote("t", 5).has_value());
  EXPECT_EQ(state.next_for("t", seven)->id, 6u);

  // Three more deliveries bring the count from 2 to 5 and the watermark to 9.
  for (const std::uint64_t id : {6, 6, 9}) ASSERT_TRUE(state.delivered("t", id).has_value());
  EXPECT_EQ(state.state().threads.at(0), (delivery::ThreadDelivery{.thread_id = "t", .listening = true, .consecutive = 5, .halted = true}));
  // Id 10 is above the watermark, so only the halt can hold it back.
  EXPECT_FALSE(state.next_for("t", tasks({10})));
  EXPECT_TRUE(state.gesture("t"));
  // The first gesture removed the count, so a second one has nothing to clear.
  EXPECT_FALSE(state.gesture("t"));
  EXPECT_EQ(state.next_for("t", tasks({10}))->id, 10u);

  // Off and on again keeps the watermark.
  ASSERT_TRUE(state.set_listening("t", false, {}).has_value());
  // The empty task list does not reset the watermark, as the thread is already registered: 9 stays
  // delivered and 10 comes next.
  ASSERT_TRUE(state.set_listening("t", true, {}).has_value());
  EXPECT_EQ(state.next_for("t", tasks({9, 10}))->id, 10u);
  ASSERT_TRUE(state.set_enabled(false).has_value());
  // The thread's own flag is still on; the general switch overrides it.
  EXPECT_FALSE(state.listens("t"));
}

TEST_F(DeliveryState, AFailedSaveOfASwitchChangesNothing) {
  delivery::Delivery state;
  stdfs::create_directories(m_home / "ui-state" / "delivery.json");  // a folder in the file's place
  EXPECT_EQ(state.set_enabled(true).error().kind(), "ioError");
  // The state in memory must match what the failed save left behind, not the value asked for.
  EXPECT_FALSE(state.state().enabled);
  EXPECT_EQ(state.set_listening("t", true, {}).error().kind(), "ioError");
  EXPECT_TRUE(state.state().threads.empty());
}

TEST_F(DeliveryState, LoadsTheFileOrStartsEmpty) {
  EXPECT_EQ(delivery::Delivery::load()->state(), delivery::DeliveryState{});
  stdfs::create_directories(m_home / "ui-state");
  // The temporary stream closes at the end of the statement, so the text is on disk before load
  // reads it.
  std::ofstream(m_home / "ui-state" / "delivery.json") << R"({"enabled":true,"threads":{"t":{"listening":true}}})";
  EXPECT_EQ(delivery::Delivery::load()->state(),
            (delivery::DeliveryState{.enabled = true, .threads = {{.thread_id = "t", .listening = true}}}));
  // The closing brace is missing: broken content starts an empty state instead of failing the
  // load.
  std::ofstream(m_home / "ui-state" / "delivery.json") << R"({"enabled":true)";
  EXPECT_EQ(delivery::Delivery::load()->state(), delivery::DeliveryState{});
}

}  // namespace
}  // namespace mq::tasks
