// The task export document: its checks with their texts, export bytes, and importing.
#include "tasks/transfer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "tasks/store.h"
#include "tasks/writers.h"
#include "util/json_parse.h"

namespace mq::tasks {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are, which the exact comparisons of exports need. A file
// that cannot be opened gives an empty string.
std::string exported_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The envelope is valid, so a case built with it can fail only on the tasks it passes in.
std::string document_with(std::string_view tasks) {
  return R"({"format":"morvaquentis-tasks","version":1,"tasks":[)" + std::string(tasks) + "]}";
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::istringstream in(exported_text(path));
  std::vector<std::string> lines;
  // getline drops the line feed and yields no extra empty entry after the final one, so an index
  // here plus 1 is the line's number in the file.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ParseDocument, RefusesWithTheFirstFailedCheck) {
  const std::string title_500(500, 'x');
  struct Case {
    std::string_view name;
    std::string content;
    std::string message;
  };
  // Messages are compared whole, so rewording one in transfer.cpp means changing it here too. In
  // "title 501" the 500 x's and the y make 501 characters once the surrounding spaces are trimmed.
  // Cases with several tasks put the bad one last, to show that the number in the message is its
  // position counted from 1.
  const Case cases[] = {
      {"not json", "{", "el fichero no es JSON: EOF while parsing an object at line 1 column 1"},
      {"not an object", "[]", "el fichero no es un objeto JSON"},
      {"no format", R"({"version":1,"tasks":[]})",
       "no es una exportación de tareas: «format» tiene que ser «morvaquentis-tasks»"},
      {"other format", R"({"format":"Morvaquentis-tasks","version":1,"tasks":[]})",
       "no es una exportación de tareas: «format» tiene que ser «morvaquentis-tasks»"},
      {"version 2", R"({"format":"morvaquentis-tasks","version":2,"tasks":[]})",
       "la versión del fichero es 2 y esta aplicación entiende la 1"},
      {"version as text", R"({"format":"morvaquentis-tasks","version":"1","tasks":[]})",
       "la versión del fichero es ninguna y esta aplicación entiende la 1"},
      {"fractional version", R"({"format":"morvaquentis-tasks","version":1.0,"tasks":[]})",
       "la versión del fichero es ninguna y esta aplicación entiende la 1"},
      {"negative version", R"({"format":"morvaquentis-tasks","version":-1,"tasks":[]})",
       "la versión del fichero es ninguna y esta aplicación entiende la 1"},
      {"no version", R"({"format":"morvaquentis-tasks","tasks":[]})",
       "la versión del fichero es ninguna y esta aplicación entiende la 1"},
      {"tasks not a list", R"({"format":"morvaquentis-tasks","version":1,"tasks":{}})",
       "«tasks» tiene que ser una lista"},
      {"element not an object", document_with(R"({"title":"a","state":"done"},3)"), "la tarea 2 no es un objeto"},
      {"third without state",
       document_with(R"({"title":"a","state":"done"},{"title":"b","state":"pending"},{"title":"c"})"),
       "la tarea 3: «state» falta"},
      {"state null", document_with(R"({"title":"a","state":null})"), "la tarea 1: «state» tiene que ser texto"},
      {"state case", document_with(R"({"title":"a","state":"Done"})"), "la tarea 1: «state» «Done» no es un estado"},
      {"title missing", document_with(R"({"state":"done"})"), "la tarea 1: «title» falta"},
      {"title not text", document_with(R"({"title":5,"state":"done"})"), "la tarea 1: «title» tiene que ser texto"},
      {"title blank", document_with(R"({"title":"  \u3000 ","state":"done"})"), "la tarea 1: «title» está vacío"},
      {"title 501", document_with(R"({"title":" )" + title_500 + R"(y ","state":"done"})"),
       "la tarea 1: «title» pasa de 500 caracteres"},
      {"description not text", document_with(R"({"title":"a","description":[],"state":"done"})"),
       "la tarea 1: «description» tiene que ser texto"},
      {"description 32001", document_with(R"({"title":"a","description":")" + std::string(32001, 'd') +
                                          R"(","state":"done"})"),
       "la tarea 1: «description» pasa de 32000 caracteres"},
      {"priority not text", document_with(R"({"title":"a","state":"done","priority":1})"),
       "la tarea 1: «priority» tiene que ser texto"},
      {"priority unknown", document_with(R"({"title":"a","state":"done","priority":"urgent"})"),
       "la tarea 1: «priority» «urgent» no es una prioridad"},
  };
  // The folder is never created, and the process id keeps parallel runs apart.
  const fs::path list = fs::temp_directory_path() / ("mq-transfer-refuse-" + std::to_string(::getpid())) / "app.jsonl";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes through import_at and not parse_document, so that the JSON error and the untouched list
    // are covered by the same table.
    const auto imported = import_at(list, "/p", c.content);
    ASSERT_FALSE(imported.has_value());
    EXPECT_EQ(imported.error().kind(), "tasksImportInvalid");
    EXPECT_EQ(imported.error().to_string(), c.message);
    // A refused document must not even create the list file.
    EXPECT_FALSE(fs::exists(list));
  }
}

TEST(ParseDocument, ReadsTasks) {
  const std::string title_500(500, 'x');
  // The first title is 504 characters as written and 500 once trimmed, so it just fits. The null
  // priority reads as none and the unknown member "extra" is ignored. The second task shows that a
  // description keeps its outer spaces while a title does not.
  const auto parsed = util::json::parse(document_with(
      R"({"title":"  )" + title_500 + R"(  ","state":"planned","priority":null,"extra":1},)"
      R"({"title":"b","description":"  keep  ","state":"done","priority":"high"})"));
  ASSERT_TRUE(parsed.has_value());
  const auto tasks = parse_document(parsed->root());
  ASSERT_TRUE(tasks.has_value()) << tasks.error().to_string();
  const std::vector<IncomingTask> expected{{title_500, "", TaskState::planned, std::nullopt},
                                           {"b", "  keep  ", TaskState::done, TaskPriority::high}};
  // The defaulted equality compares all four fields, so a new field in IncomingTask is covered
  // here without further work.
  EXPECT_EQ(*tasks, expected);
}

// Each test gets an empty folder in which the list does not exist yet; a test that needs a list
// file before the import writes it itself.
class Transfer : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("mq-transfer-" + std::to_string(::getpid()));
    m_list = m_folder / "app.jsonl";
    // Clears what an aborted run with the same process id may have left, since the tests count
    // tasks and ids from an empty list.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }
  fs::path m_folder;
  fs::path m_list;
};

TEST_F(Transfer, DoneThenPendingTakeIdsOneAndThree) {
  const auto imported = import_at(m_list, "/p",
                                  document_with(R"({"title":"first","state":"done"},)"
                                                R"({"title":"second","state":"pending","priority":"low"})"));
  ASSERT_TRUE(imported.has_value()) << imported.error().to_string();
  EXPECT_EQ(imported->added, 2u);
  EXPECT_EQ(imported->skipped, 0u);
  ASSERT_EQ(imported->tasks.size(), 2u);
  EXPECT_EQ(imported->tasks[0].id, 1u);
  EXPECT_EQ(imported->tasks[0].state, TaskState::done);
  EXPECT_EQ(imported->tasks[0].project, "/p");
  EXPECT_EQ(imported->tasks[1].id, 3u);
  EXPECT_EQ(imported->tasks[1].priority, TaskPriority::low);
  // The document carries no author; import_at sets the user.
  EXPECT_EQ(imported->tasks[1].by, "user");
}

TEST_F(Transfer, ReimportingAnExportAddsNothing) {
  ASSERT_TRUE(write_add(m_list, {.text = "mine", .description = "with text", .project = "/p"}));
  ASSERT_TRUE(write_add(m_list, {.text = "other project", .project = "/q"}));
  ASSERT_TRUE(write_add(m_list, {.text = "no project"}));
  ASSERT_TRUE(set_state_at(m_list, 1, TaskState::done));
  ASSERT_TRUE(set_priority_at(m_list, 1, TaskPriority::medium));
  std::string written_to;
  // Takes the place of the save dialog: it checks that the suggested name is passed through and
  // answers with a path in the test's folder.
  const auto exported = export_to(m_list, "/p", "tasks.json", [&](const std::string& suggested) {
    EXPECT_EQ(suggested, "tasks.json");
    written_to = (m_folder / "out.json").string();
    return std::expected<std::optional<std::string>, CoreError>(written_to);
  });
  ASSERT_TRUE(exported.has_value()) << exported.error().to_string();
  ASSERT_TRUE(exported->has_value());
  EXPECT_EQ((*exported)->count, 1u);
  // Compared byte for byte, to fix the order of the members, the indent of two spaces and the
  // single final line feed.
  EXPECT_EQ(exported_text(written_to),
            "{\n  \"format\": \"morvaquentis-tasks\",\n  \"version\": 1,\n  \"tasks\": [\n    {\n"
            "      \"title\": \"mine\",\n      \"description\": \"with text\",\n      \"state\": \"done\",\n"
            "      \"priority\": \"medium\"\n    }\n  ]\n}\n");
  // The exported title and description equal those in the list, so the task is recognised and
  // skipped.
  const auto again = import_at(m_list, "/p", exported_text(written_to));
  ASSERT_TRUE(again.has_value()) << again.error().to_string();
  EXPECT_EQ(again->added, 0u);
  EXPECT_EQ(again->skipped, 1u);
  // The result lists the whole file, not just "/p", hence 3 tasks although the document holds one.
  EXPECT_EQ(again->tasks.size(), 3u);
}

TEST_F(Transfer, ExportsAnEmptyProjectAndACancelWritesNothing) {
  const fs::path out = m_folder / "empty.json";
  // The list file does not exist here: that has to read as a list without tasks, not as an error.
  const auto exported = export_to(m_list, "/none", "x.json", [&](const std::string&) {
    return std::expected<std::optional<std::string>, CoreError>(out.string());
  });
  ASSERT_TRUE(exported.has_value());
  EXPECT_EQ((*exported)->count, 0u);
  EXPECT_EQ((*exported)->path, out.string());
  // An empty array is written as [] on one line even in the pretty layout.
  EXPECT_EQ(exported_text(out), "{\n  \"format\": \"morvaquentis-tasks\",\n  \"version\": 1,\n  \"tasks\": []\n}\n");

  const auto cancelled = export_to(m_list, "/none", "x.json", [&](const std::string&) {
    return std::expected<std::optional<std::string>, CoreError>(std::nullopt);
  });
  // Two levels: the call succeeded, and the optional inside it is empty because nothing was
  // chosen.
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(cancelled->has_value());
}

TEST_F(Transfer, AFailedWriteKeepsTheOldFileAndSaysWhere) {
  const fs::path blocked = m_folder / "blocked";
  fs::create_directories(blocked / "out.json");  // a folder in the way of the rename
  const auto exported = export_to(m_list, "/p", "x.json", [&](const std::string&) {
    return std::expected<std::optional<std::string>, CoreError>((blocked / "out.json").string());
  });
  ASSERT_FALSE(exported.has_value());
  EXPECT_EQ(exported.error().kind(), "ioError");
  // Only the start of the message is fixed, because what follows the colon is the system's own
  // description of the error.
  EXPECT_NE(exported.error().to_string().find("no se pudo escribir la exportación en «" + (blocked / "out.json").string() +
                                              "»: "),
            std::string::npos);
  // The failed write must leave what stood at the destination in place.
  EXPECT_TRUE(fs::is_directory(blocked / "out.json"));
}

// How many are blocked waiting for a lock on the file ("->" lines of /proc/locks).
int waiting_for(const fs::path& path) {
  struct stat info {};
  // A file that does not exist has nobody waiting for it.
  if (::stat(path.c_str(), &info) != 0) return 0;
  // /proc/locks shows a file as major:minor:inode followed by a space. With the colon and the
  // space around it, inode 12 matches neither 112 nor 120. The device numbers are not compared.
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  int waiting = 0;
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++waiting;
  }
  return waiting;
}

// Each imported line took the list's lock on its own, so another writer got in between an
// import's lines (and could take the room the import had measured, cutting it short). The test
// holds the lock until the import and a writer appending as fast as it can both wait for it; the
// import's lines must then stand together, whoever comes first.
TEST_F(Transfer, AnotherWriterNeverComesBetweenTheLinesOfAnImport) {
  // Half of the 60 tasks are done and need a state line, so the import writes 60 + 30 = 90 lines.
  constexpr int count = 60;
  std::string tasks;
  for (int i = 0; i < count; ++i) {
    if (i > 0) tasks += ",";
    tasks += R"({"title":"task )" + std::to_string(i) + R"(","state":")" + (i % 2 == 0 ? "done" : "pending") + R"("})";
  }
  // The file has to exist because the open below does not create it. This line stays at index 0,
  // ahead of both writers.
  std::ofstream(m_list, std::ios::binary) << R"({"op":"add","text":"before"})" "\n";
  // An flock lock belongs to the open file description, so holding it through this descriptor also
  // blocks threads of this same process that open the file themselves.
  const int holder = ::open(m_list.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  // Set by one thread and read by another, hence atomic.
  std::atomic<bool> imported_all{false};
  // The async policy is essential: a deferred task would run only at get(), so nothing would be
  // waiting for the lock in the loop below.
  auto importing = std::async(std::launch::async, [&] {
    auto imported = import_at(m_list, "/p", document_with(tasks));
    imported_all = true;
    return imported;
  });
  auto writing = std::async(std::launch::async, [&] {
    // A short pause between lines, so the writer does not keep the list from the import until
    // its last line.
    int written = 0;
    // The first write does not look at `imported_all`, so the writer contributes a line even when
    // the import gets the lock first. The cap of 20000 ends the loop should the import never
    // finish.
    for (; written < 20000 && (written == 0 || !imported_all); ++written) {
      if (!write_add(m_list, {.text = "writer"})) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return written;
  });
  // If one side never waits for the lock, the loop ends after 20 seconds and the check below
  // reports it, instead of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waiting_for(m_list) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Read while the lock is still held, because closing the descriptor releases it and the waiters
  // move on.
  const int waited = waiting_for(m_list);
  ::close(holder);
  // This check comes after the close on purpose. A future from std::async waits for its thread
  // when destroyed, so leaving the test with the lock still held would hang it.
  EXPECT_EQ(waited, 2) << "the import and the writer did not both wait for the list";

  const auto imported = importing.get();
  ASSERT_TRUE(imported.has_value()) << imported.error().to_string();
  EXPECT_EQ(imported->added, static_cast<std::uint64_t>(count));
  EXPECT_GT(writing.get(), 0);

  const auto lines = lines_of(m_list);
  std::vector<std::size_t> import_lines;
  // Starts at 1 to pass over the "before" line. State lines carry no text, so whatever is not the
  // writer's counts as the import's.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find(R"("text":"writer")") == std::string::npos) import_lines.push_back(i);
  }
  ASSERT_EQ(import_lines.size(), static_cast<std::size_t>(count + count / 2));
  // Lines that stand together span exactly as many positions as there are lines: indexes 5 to 94
  // span 90. A single foreign line between them would make the span 91 against 90 lines.
  EXPECT_EQ(import_lines.back() - import_lines.front() + 1, import_lines.size())
      << "another writer's lines came between the import's, from line " << import_lines.front() + 1;
  const auto listed = read_list(m_list);
  ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
  for (const auto& task : *listed) {
    if (!task.text.starts_with("task ")) continue;
    // Skips the five characters of "task " to get back the number that decided the state.
    const int i = std::stoi(task.text.substr(5));
    // The writer may have added lines before the import, which shifts all its ids. The states come
    // out right only if compose numbered the tasks from the position it was given under the lock.
    EXPECT_EQ(task.state, i % 2 == 0 ? TaskState::done : TaskState::pending) << task.text;
  }
}

// What the project already held was read before the lock of the append: imports of one document
// that started together each found its tasks missing and each added them all. The test holds the
// lock until all three wait for it, so each must decide only once it holds it.
TEST_F(Transfer, ImportsOfOneDocumentAtOnceAddItsTasksOnce) {
  constexpr int count = 10;
  constexpr int importers = 3;
  std::string tasks;
  for (int i = 0; i < count; ++i) {
    if (i > 0) tasks += ",";
    tasks += R"({"title":"task )" + std::to_string(i) + R"(","state":")" + (i % 2 == 0 ? "done" : "pending") + R"("})";
  }
  // Creates an empty file, since the open below expects one.
  std::ofstream(m_list, std::ios::binary) << "";
  const int holder = ::open(m_list.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  std::vector<std::future<std::expected<TasksImported, CoreError>>> importing;
  for (int i = 0; i < importers; ++i) {
    // `tasks` is captured by reference. It is declared before `importing`, so it outlives the
    // futures, whose destructors wait for their threads.
    importing.push_back(std::async(std::launch::async, [&] { return import_at(m_list, "/p", document_with(tasks)); }));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // All three have to be blocked before the lock is released. An import starting later would find
  // the tasks already there even if it had read the list without the lock.
  while (waiting_for(m_list) < importers && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int waited = waiting_for(m_list);
  ::close(holder);
  EXPECT_EQ(waited, importers) << "the imports did not all wait for the list";

  std::vector<std::uint64_t> added;
  for (auto& one : importing) {
    const auto imported = one.get();
    ASSERT_TRUE(imported.has_value()) << imported.error().to_string();
    // Each import accounts for all ten tasks, whether it added or skipped them.
    EXPECT_EQ(imported->added + imported->skipped, static_cast<std::uint64_t>(count));
    added.push_back(imported->added);
  }
  std::ranges::sort(added);
  // Sorted because any of the three may get the lock first. That one adds all 10 tasks, and the
  // other two then find them and add none.
  EXPECT_EQ(added, (std::vector<std::uint64_t>{0, 0, count}));
  const auto listed = read_list(m_list);
  ASSERT_TRUE(listed.has_value()) << listed.error().to_string();
  // Ten tasks and not thirty: the file itself must agree with the counts returned.
  ASSERT_EQ(listed->size(), static_cast<std::size_t>(count));
  for (const auto& task : *listed) {
    const int i = std::stoi(task.text.substr(5));
    EXPECT_EQ(task.state, i % 2 == 0 ? TaskState::done : TaskState::pending) << task.text;
  }
}

// An import takes the number of the list's lines from its fold of the list: every line the fold
// passes over still counts, or the state line of an imported task would name another task.
TEST_F(Transfer, AnImportNumbersItsTasksAfterEveryLineTheListHolds) {
  const std::string there = R"({"op":"add","text":"there"})";
  // 16 × 1,048,576 + 1 = 16,777,217 bytes, one more than 16 MiB.
  const std::string overlong((std::size_t{16} << 20) + 1, 'x');
  struct Case {
    std::string_view name;
    std::string content;
    std::uint64_t id;  // of the imported task
  };
  const Case cases[] = {
      {"an empty list", "", 1},
      {"a task", there + "\n", 2},
      {"blank and unreadable lines", there + "\n\n\xff\xfe\nnot json\n", 5},
      {"lines ended by \\r\\n", there + "\r\n\r\n", 3},
      {"a line too long to hold", there + "\n" + overlong + "\n", 3},
      {"a line too long to hold, cut short", there + "\n" + overlong, 3},
      {"a line cut short", there + "\n" + R"({"op":"add","te)", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Truncating gives each case a list of its own. The stream is a temporary, so it is closed at
    // the end of this statement and the bytes are in the file before the import reads it.
    std::ofstream(m_list, std::ios::binary | std::ios::trunc) << c.content;
    const auto imported = import_at(m_list, "/p", document_with(R"({"title":"new","state":"done"})"));
    ASSERT_TRUE(imported.has_value()) << imported.error().to_string();
    // Looked up by text because most cases also list "there".
    const auto added = std::ranges::find(imported->tasks, "new", &ThreadTask::text);
    ASSERT_NE(added, imported->tasks.end());
    EXPECT_EQ(added->id, c.id);
    // The state line names the task by id, so with a wrong number "new" would still be pending
    // here.
    EXPECT_EQ(added->state, TaskState::done);
  }
}

// An empty project given to the import comes back as no project at all, not as a project whose
// name is empty.
TEST_F(Transfer, AnEmptyProjectStoresNoProject) {
  const auto imported = import_at(m_list, "", document_with(R"({"title":"loose","state":"pending"})"));
  ASSERT_TRUE(imported.has_value());
  ASSERT_EQ(imported->tasks.size(), 1u);
  EXPECT_EQ(imported->tasks[0].project, std::nullopt);
}

}  // namespace
}  // namespace mq::tasks
