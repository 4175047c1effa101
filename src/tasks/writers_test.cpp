// Tests of the writers' checks, the lines they append, the append primitive and the lookups.
#include "tasks/lookups.h"
#include "tasks/store.h"
#include "tasks/writers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace mq::tasks {
namespace {

namespace fs = std::filesystem;

// `count` is the number of pieces, not bytes: 501 times the two-byte "\xC3\xB1" is 501 characters
// in 1,002 bytes, which is how the tests tell the two ways of counting apart.
std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// Binary mode keeps the line ends as stored. A file that can't be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The file's lines with every `at` value replaced by "T".
std::string lines_without_time(const fs::path& path) {
  // Matches only digits, T, Z, colons and hyphens, so a time in another shape, such as one with a
  // fraction, stays in place and fails the comparison.
  static const std::regex at(R"("at":"[0-9T:Z-]+")");
  return std::regex_replace(read_file(path), at, R"("at":"T")");
}

// Gives each test its own folder, named after the test and the process id so that parallel runs
// don't meet. SetUp deletes what an earlier run left there but creates nothing: the folders appear
// with the first append, and there is no cleanup afterwards.
class Writers : public testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(testing::TempDir()) / "writers" /
            (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(::getpid()));
    fs::remove_all(m_dir);
    m_app = m_dir / "tasks" / "app.jsonl";
  }
  fs::path m_dir;
  fs::path m_app;
};

// Runs each bad input through write_add and edit_at and expects the same message from both, as
// they share the checks.
TEST_F(Writers, ChecksRefuseBeforeWriting) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string description;
    std::string_view kind;
    std::string_view message;
  };
  // The blank text holds a no-break space, so trimming only ASCII blanks would let it through. The
  // 501 wide characters show the limit applies to characters. The last case breaks both rules and
  // fixes the order: the text error comes first.
  const Case cases[] = {
      {"blank text", " \t\xC2\xA0 ", "", "taskTextInvalid", "una tarea sin texto no dice nada"},
      {"text of 501", repeat("a", 501), "", "taskTextInvalid",
       "el texto de una tarea no puede pasar de 500 caracteres"},
      {"text of 501 wide characters", repeat("\xC3\xB1", 501), "", "taskTextInvalid",
       "el texto de una tarea no puede pasar de 500 caracteres"},
      {"description of 32001", "a", repeat("d", 32001), "taskDescriptionInvalid",
       "la descripción de una tarea no puede pasar de 32000 caracteres"},
      {"text wins over description", "", repeat("d", 32001), "taskTextInvalid",
       "una tarea sin texto no dice nada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto added = write_add(m_app, {.text = c.text, .description = c.description});
    ASSERT_FALSE(added.has_value());
    EXPECT_EQ(added.error().kind(), c.kind);
    EXPECT_EQ(added.error().to_string(), c.message);
    // No task 1 exists, nor even a file; the checks come before any file access, so the input
    // error is still the one returned.
    const auto edited = edit_at(m_app, 1, c.text, c.description);
    ASSERT_FALSE(edited.has_value());
    EXPECT_EQ(edited.error().to_string(), c.message);
  }
  // Since append creates the file, its absence after all the cases shows that no refused call got
  // that far.
  EXPECT_FALSE(fs::exists(m_app));
}

TEST_F(Writers, LimitsAreInclusive) {
  // 502 characters before trimming and 500 after, in 1,500 bytes, so the text passes only if it is
  // trimmed first and then counted by character.
  const std::string text = " " + repeat("\xE2\x82\xAC", 500) + "\n";
  // NewTask holds views. The temporary description lives until the end of the full expression,
  // which covers the call; a NewTask stored in a variable would be left pointing at freed text.
  ASSERT_TRUE(write_add(m_app, {.text = text, .description = repeat("\xC3\xA9", 32000)}));
  const auto tasks = load_at(m_app);
  ASSERT_EQ(tasks.size(), 1U);
  EXPECT_EQ(tasks[0].text, repeat("\xE2\x82\xAC", 500));
}

// Calls the writers one after another and compares the whole file, which fixes the key order, the
// keys left out and the one line end after each line.
TEST_F(Writers, LinesCarryTheirKeysSorted) {
  // The empty description and project must leave no key, and trimming must keep the two blanks
  // inside the text.
  ASSERT_TRUE(write_add(m_app, {.text = "  two  blanks ", .description = "", .project = "",
                                .by = Author::user}));
  ASSERT_TRUE(write_add(m_app, {.text = "b", .description = "d", .project = "/p",
                                .priority = TaskPriority::high, .by = Author::agent}));
  // Id 9 names no task: the line is still written and the fold passes over it.
  ASSERT_TRUE(set_done_at(m_app, 9, true));
  ASSERT_TRUE(set_state_at(m_app, 1, TaskState::planned));
  ASSERT_TRUE(set_priority_at(m_app, 2, std::nullopt));
  ASSERT_TRUE(set_realized_at(m_app, 2, "dev"));
  ASSERT_TRUE(set_identifiers_at(m_app, 2, {"x", "ñ"}));
  ASSERT_TRUE(edit_at(m_app, 1, " c ", ""));
  ASSERT_TRUE(drop_at(m_app, 2));
  EXPECT_EQ(lines_without_time(m_app),
            R"({"at":"T","by":"user","op":"add","text":"two  blanks"})" "\n"
            R"({"at":"T","by":"agent","description":"d","op":"add","priority":"high","project":"/p","text":"b"})" "\n"
            R"({"at":"T","done":true,"id":9,"op":"done"})" "\n"
            R"({"at":"T","id":1,"op":"state","state":"planned"})" "\n"
            R"({"at":"T","id":2,"op":"priority","priority":null})" "\n"
            R"({"at":"T","development":"dev","id":2,"op":"realized"})" "\n"
            R"({"at":"T","id":2,"identifiers":["x","ñ"],"op":"identifiers"})" "\n"
            R"({"at":"T","description":"","id":1,"op":"edit","text":"c"})" "\n"
            R"({"at":"T","id":2,"op":"drop"})" "\n");
  // Task 2 was dropped, so one task remains. The edit replaced its text but left the state set
  // earlier.
  const auto tasks = load_at(m_app);
  ASSERT_EQ(tasks.size(), 1U);
  EXPECT_EQ(tasks[0].text, "c");
  EXPECT_EQ(tasks[0].state, TaskState::planned);
}

TEST_F(Writers, IdentifierAndPriorityChecks) {
  struct Case {
    std::string_view name;
    std::vector<std::string> identifiers;
    std::string message;  // empty: accepted
  };
  const Case cases[] = {
      {"32 identifiers", std::vector<std::string>(32, "x"), ""},
      {"33 identifiers", std::vector<std::string>(33, "x"),
       "una tarea no puede llevar más de 32 identificadores"},
      {"identifier of 100", {repeat("é", 100)}, ""},
      {"identifier of 101", {"ok", repeat("é", 101)},
       "un identificador no puede pasar de 100 caracteres: «" + repeat("é", 20) + "…»"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file holds no add line, so the accepted cases also show that the writer doesn't require
    // task 1 to exist.
    const auto result = set_identifiers_at(m_app, 1, c.identifiers);
    if (c.message.empty()) {
      EXPECT_TRUE(result.has_value());
      continue;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), "taskIdentifiersInvalid");
    EXPECT_EQ(result.error().to_string(), c.message);
  }
  EXPECT_EQ(checked_priority("medium").value(), TaskPriority::medium);
  // Names match by exact case, so "High" is refused although "high" is a priority.
  const auto refused = checked_priority("High");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), "taskPriorityInvalid");
  EXPECT_EQ(refused.error().to_string(), "«High» no es una prioridad: tiene que ser low, medium, high");
}

TEST_F(Writers, AppendCreatesFoldersAndReturnsTheEndOfTheLine) {
  const auto position = append(m_app, R"({"op":"add","text":"a"})");
  ASSERT_TRUE(position.has_value());
  // The position counts the line end that append adds: the line has 23 bytes, so the answer is 24.
  EXPECT_EQ(*position, std::string(R"({"op":"add","text":"a"})").size() + 1);
  // A bare file name has no parent folder, which is reported as a missing home rather than as an
  // I/O error.
  const auto no_parent = append("app.jsonl", "{}");
  ASSERT_FALSE(no_parent.has_value());
  EXPECT_EQ(no_parent.error().kind(), "noHomeDir");
  // The register written above is a regular file, so no folder can be created under that name.
  const auto blocked = append(m_app / "below-a-file.jsonl", "{}");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().kind(), "ioError");
}

TEST_F(Writers, AppendAfterAHalfWrittenLineStartsAFreshOne) {
  fs::create_directories(m_app.parent_path());
  // The temporary stream closes at the end of the statement, so both the whole line and the cut
  // one are on disk before the append looks at the file.
  std::ofstream(m_app, std::ios::binary) << "{\"op\":\"add\",\"text\":\"a\"}\n{\"op\":\"add\",\"te";
  const auto added = add_at_knowing_the_line(m_app, {.text = "b", .by = Author::agent});
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->id, 3U);
  ASSERT_EQ(added->tasks.size(), 2U);
  EXPECT_EQ(added->tasks[0].id, 1U);
  EXPECT_EQ(added->tasks[1].id, 3U);
  EXPECT_EQ(added->tasks[1].by, "agent");
  // The id that the import or the tool server learns matches the fold's for later lines too.
  const auto next = add_at_knowing_the_line(m_app, {.text = "c"});
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->id, 4U);
  EXPECT_EQ(next->tasks.back().id, 4U);
}

// Eight threads add 200 tasks each. Ids are line numbers, so 1,600 tasks with a last id of 1,600
// mean that no line was lost, joined to another or split in two.
TEST_F(Writers, ConcurrentAppendsKeepEveryLineWhole) {
  constexpr int writers = 8;
  constexpr int per_writer = 200;
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      const std::string description = repeat("x", 5000);  // beyond any atomic pipe size
      for (int i = 0; i < per_writer; ++i) {
        const std::string text = std::to_string(w) + "-" + std::to_string(i);
        // A failed ASSERT inside the lambda returns from that thread's function only; the other
        // threads go on.
        ASSERT_TRUE(write_add(m_app, {.text = text, .description = description}));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto tasks = load_at(m_app);
  EXPECT_EQ(tasks.size(), static_cast<std::size_t>(writers * per_writer));
  EXPECT_EQ(tasks.back().id, static_cast<std::uint64_t>(writers * per_writer));
}

// A reader racing appends of multi-page, multi-byte lines sees every task acknowledged before
// its read began, each whole, and never an empty list.
TEST_F(Writers, ReadersRacingAppendsSeeEveryAcknowledgedTaskWhole) {
  constexpr std::size_t appends = 40;
  const std::string description = repeat("\xC3\xA9", 20000);  // several pages per line
  // Written before the thread starts, so the reader has at least one task to find and the counter
  // can begin at 1.
  ASSERT_TRUE(write_add(m_app, {.text = "first"}));
  std::atomic<std::size_t> acknowledged = 1;
  std::thread writer([&] {
    for (std::size_t i = 0; i < appends; ++i) {
      ASSERT_TRUE(write_add(m_app, {.text = "t", .description = description}));
      // Stored only after write_add has returned, so the counter never runs ahead of the finished
      // appends. The first pass stores 2: the task written before the thread plus this one.
      acknowledged.store(i + 2);
    }
  });
  std::size_t reads = 0;
  while (acknowledged.load() < appends + 1) {
    // Must be read before load_at. Appends may finish in between, so the list can be longer than
    // this count but not shorter.
    const std::size_t before = acknowledged.load();
    const auto tasks = load_at(m_app);
    ++reads;
    ASSERT_GE(tasks.size(), before);
    // Starts at 1 because the first task was written without a description.
    for (std::size_t i = 1; i < tasks.size(); ++i) ASSERT_EQ(tasks[i].description, description);
  }
  writer.join();
  EXPECT_GT(reads, 0U);
  EXPECT_EQ(load_at(m_app).size(), appends + 1);
}

// Only the first task gets an assign line. The second call finds both tasks with a project and
// adds nothing, so the file keeps three line ends: two adds and one assign.
TEST_F(Writers, AdoptAssignsOnlyTasksWithoutProject) {
  ASSERT_TRUE(write_add(m_app, {.text = "a"}));
  ASSERT_TRUE(write_add(m_app, {.text = "b", .project = "q"}));
  const auto adopted = adopt_at(m_app, "p");
  ASSERT_TRUE(adopted.has_value());
  EXPECT_EQ((*adopted)[0].project, "p");
  EXPECT_EQ((*adopted)[1].project, "q");
  const auto again = adopt_at(m_app, "r");
  ASSERT_TRUE(again.has_value());
  const std::string lines = read_file(m_app);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
}

TEST_F(Writers, Lookups) {
  ASSERT_TRUE(write_add(m_app, {.text = "a", .project = "p"}));
  ASSERT_TRUE(write_add(m_app, {.text = "b"}));
  ASSERT_TRUE(write_add(m_app, {.text = "c", .project = "p"}));
  ASSERT_TRUE(set_realized_at(m_app, 1, "dev"));
  ASSERT_TRUE(set_realized_at(m_app, 3, "dev"));
  EXPECT_EQ(task_at(m_app, 2)->text, "b");
  EXPECT_FALSE(task_at(m_app, 4).has_value());
  // Tasks 1 and 3 were both realized by "dev", and the lookup answers with 3.
  EXPECT_EQ(task_of_development(m_app, "dev"), 3U);
  EXPECT_FALSE(task_of_development(m_app, "other").has_value());
  EXPECT_EQ(tasks_of_project(m_app, "p").size(), 2U);

  int loads = 0;
  const DevelopmentsLoader loader = [&]() -> std::expected<DevelopmentsOfThreads, CoreError> {
    ++loads;
    return DevelopmentsOfThreads{{"t1", "dev"}, {"t2", "dev"}, {"t3", "none"}};
  };
  // With no threads to map, the answer is empty and the loader isn't called, as the counter shows.
  EXPECT_TRUE(tasks_of_threads_at(m_app, {}, loader)->empty());
  EXPECT_EQ(loads, 0);
  const auto mapped = tasks_of_threads_at(m_app, {"t1", "t2", "t3", "t4"}, loader);
  ASSERT_TRUE(mapped.has_value());
  // "t3" has a development that no task carries and "t4" is unknown to the loader; both are left
  // out of the map instead of failing the call.
  EXPECT_EQ(*mapped, (std::map<std::string, std::uint64_t>{{"t1", 3}, {"t2", 3}}));
}

TEST(RegisterPaths, IdsThatAreNotPlainFileNamesAreRefused) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the id with a NUL at its full three characters; as a plain C string it
  // would end at "a" and test something else. "app" is refused because that name belongs to the
  // general list.
  for (std::string_view id : {""sv, "."sv, ".."sv, "a/b"sv, "a\\b"sv, "a\0b"sv, "app"sv}) {
    SCOPED_TRACE(id);
    const auto path = path_for(id);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().kind(), "threadNotFound");
  }
  const auto path = path_for("t-1");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->filename(), "t-1.jsonl");
  // thread_of undoes path_for, but answers none for the general list and for names without the
  // .jsonl ending.
  EXPECT_EQ(thread_of(*path), "t-1");
  EXPECT_EQ(thread_of(app_path().value()), std::nullopt);
  EXPECT_EQ(thread_of("/x/t.json"), std::nullopt);
  EXPECT_EQ(thread_of("/x/t"), std::nullopt);
  // The byte FF can't occur in UTF-8, so it comes back as the replacement character U+FFFD.
  EXPECT_EQ(thread_of("/x/a\xFF.jsonl"), "a\xEF\xBF\xBD");
}

TEST(RegisterPaths, ForgetRemovesTheRegisterOnly) {
  const auto path = path_for("forget-me").value();
  // The file is written directly, without append, so the test has to create the folder itself.
  // forget takes an id and not a path, so the file must be where path_for puts it.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "{}\n";
  forget("forget-me");
  EXPECT_FALSE(fs::exists(path));
  forget("forget-me");  // a missing register is no failure
  forget("app");        // never reaches the general list
}

}  // namespace
}  // namespace mq::tasks
