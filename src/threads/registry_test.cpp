// Tests of the thread registry's reload and of the lock that a failed holder leaves broken.
#include "threads/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <stdexcept>

namespace mq::threads::registry {
namespace {

namespace stdfs = std::filesystem;

// Exercises the registry against real record files in temporary folders, and some helpers
// directly. This builder supplies the JSON text that the tests write to disk before a reload;
// `more` is spliced in raw before the closing brace, so it must start with a comma. Each folder is
// named after the process id, so that runs at the same time stay apart, and is cleared first in
// case an earlier run left files. The last test needs no folder: it breaks a mutex on its own.
std::string record(std::string_view id, std::string_view created, std::string_view more = "") {
  return R"({"id":")" + std::string(id) + R"(","name":"n","roots":[],"agentProfileId":"p","createdAt":")" +
         std::string(created) + R"(")" + std::string(more) + "}";
}

// Keeps the order of the list, so comparing the result checks the ordering as well as which
// threads are present.
std::vector<std::string> ids_of(const std::vector<model::Thread>& threads) {
  std::vector<std::string> ids;
  for (const auto& thread : threads) ids.push_back(thread.id);
  return ids;
}

TEST(ThreadRegistry, ReloadReportsWhatWasAddedChangedOrRemoved) {
  const auto folder = stdfs::temp_directory_path() / ("mq-registry-" + std::to_string(::getpid()));
  stdfs::remove_all(folder);
  stdfs::create_directories(folder);
  // The stream is a temporary, so the file is flushed and closed when the statement ends, before
  // the reload reads it. Writing an existing id replaces its content.
  const auto put = [&](std::string_view id, const std::string& text) {
    std::ofstream(folder / (std::string(id) + ".json")) << text;
  };
  // The two expectations are ordered differently: `changed` by id, `listed` by creation time and
  // then id. After the first load that gives a, b, k against k, a, b, because k was created at "1"
  // while a and b tie at "2".
  struct Step {
    std::string_view name;
    std::function<void()> change;
    std::vector<std::string> changed;
    std::vector<std::string> listed;
  };
  const Step steps[] = {
      {"first load: every thread",
       [&] {
         put("b", record("b", "2"));
         put("a", record("a", "2"));
         put("k", record("k", "1", R"(,"x":1)"));
       },
       {"a", "b", "k"}, {"k", "a", "b"}},
      {"nothing touched", [] {}, {}, {"k", "a", "b"}},
      {"same content written again", [&] { put("a", record("a", "2")); }, {}, {"k", "a", "b"}},
      {"a kept key changed, one added, one removed",
       [&] {
         // Only the value of the extra key differs from the first load, so k is reported just
         // because that key takes part in the comparison.
         put("k", record("k", "1", R"(,"x":2)"));
         put("c", record("c", "3"));
         stdfs::remove(folder / "b.json");
       },
       {"b", "c", "k"}, {"k", "a", "c"}},
      {"a file broken: its thread is gone", [&] { put("c", "{"); }, {"c"}, {"k", "a"}},
  };
  // One registry and one folder serve all the steps, and each step builds on the files and the
  // list the one before left, so their order matters.
  ThreadRegistry registry;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    auto reloaded = registry.reload(folder);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->changed, step.changed);
    EXPECT_EQ(ids_of(reloaded->threads), step.listed);
    // Checks the stored list too, not only the copy that the reload handed back.
    auto listed = registry.list();
    ASSERT_TRUE(listed);
    EXPECT_EQ(ids_of(*listed), step.listed);
  }
  stdfs::remove_all(folder);
}

TEST(ThreadRegistry, ChangedIdsAreSortedByteByByteWithoutRepeats) {
  const model::Thread a{.id = "a"}, big_b{.id = "B"}, a_named{.id = "a", .name = "other"};
  // Both fresh records equal the second old one, so nothing is reported, although the unnamed
  // record is gone.
  EXPECT_EQ(changed_ids({a, a_named}, {a_named, a_named}), (std::vector<std::string>{}));
  // B is new and a has another name; a appears twice in the fresh list but once in the answer.
  // Capital B sorts before small a by byte value.
  EXPECT_EQ(changed_ids({a}, {big_b, a_named, a_named}), (std::vector<std::string>{"B", "a"}));
  // With nothing fresh, every previous id counts as removed.
  EXPECT_EQ(changed_ids({big_b, a}, {}), (std::vector<std::string>{"B", "a"}));
}

TEST(ThreadRegistry, RenameTrimsAndRefusesEmptyOrLongNames) {
  const auto folder = stdfs::temp_directory_path() / ("mq-rename-" + std::to_string(::getpid()));
  stdfs::remove_all(folder);
  stdfs::create_directories(folder);
  std::ofstream(folder / "t.json") << record("t", "1");
  ThreadRegistry registry;
  ASSERT_TRUE(registry.reload(folder));
  std::string two_hundred;
  // Each of these letters takes more than one byte in UTF-8, so a limit counted in bytes would
  // refuse this name.
  for (int i = 0; i < 200; ++i) two_hundred += "é";
  struct Case {
    std::string_view name;
    std::string given;
    std::string error;  // empty: accepted
  };
  // The cases share one thread and run in order; the last accepted one leaves the name "n2" that
  // the checks after the loop rely on.
  const Case cases[] = {
      {"blank", "   ", "'' cannot be used as a thread name: un hilo sin nombre no se puede distinguir de otro en la lista"},
      {"201 characters", two_hundred + "x",
       "'" + two_hundred + "x' cannot be used as a thread name: el nombre de un hilo no puede pasar de 200 caracteres"},
      {"200 multi-byte characters", two_hundred, ""},
      {"spaces around", "  n2 ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto renamed = registry.rename(folder, "t", c.given);
    if (!c.error.empty()) {
      ASSERT_FALSE(renamed);
      EXPECT_EQ(renamed.error().to_string(), c.error);
    } else {
      ASSERT_TRUE(renamed);
    }
  }
  EXPECT_EQ(registry.get("t")->name, "n2");
  // The same name again, with spaces: nothing is written.
  stdfs::remove(folder / "t.json");
  // With the file removed first, any write would show up as a new file, so its absence afterwards
  // proves that none took place.
  ASSERT_TRUE(registry.rename(folder, "t", " n2 "));
  EXPECT_FALSE(stdfs::exists(folder / "t.json"));
  EXPECT_EQ(registry.rename(folder, "nope", "x").error().kind(), "threadNotFound");
  stdfs::remove_all(folder);
}

TEST(ThreadRegistry, DeletionReservationsAndRecordsOfRoles) {
  const auto folder = stdfs::temp_directory_path() / ("mq-reserve-" + std::to_string(::getpid()));
  // The folder is cleared but not created, so the first record write has to make it.
  stdfs::remove_all(folder);
  ThreadRegistry registry;
  EXPECT_EQ(registry.reserve_delete("t").error().kind(), "threadNotFound");
  auto role = registry.create_role_thread(folder, {.name = "Reviewer", .description = "d",
                                                   .agent_profile_id = "p", .development_id = "dev",
                                                   .spec_level = std::nullopt});
  ASSERT_TRUE(role);
  const std::string id = role->id;
  EXPECT_TRUE(stdfs::exists(folder / (id + ".json")));
  EXPECT_TRUE(role->roots.empty());
  EXPECT_FALSE(role->branch);

  ASSERT_TRUE(registry.reserve_delete(id));
  EXPECT_TRUE(registry.is_deleting(id));
  EXPECT_EQ(registry.reserve_delete(id).error().kind(), "threadAlreadyDeleting");
  EXPECT_EQ(registry.pending_deletions(), 1u);
  registry.release_delete(id);
  // Releasing a second time finds nothing and must leave the count at zero.
  registry.release_delete(id);
  EXPECT_EQ(registry.pending_deletions(), 0u);
  // A released id can be reserved again.
  ASSERT_TRUE(registry.reserve_delete(id));
  registry.release_delete(id);

  // Forgetting a record whose file is already gone still drops the listed copy.
  stdfs::remove(folder / (id + ".json"));
  // This works only if removing an absent file counts as success; an error would return before the
  // listed copy is dropped.
  ASSERT_TRUE(registry.forget_record(folder, id));
  EXPECT_EQ(registry.get(id).error().kind(), "threadNotFound");
  EXPECT_EQ(registry.dirty_check(id).error().kind(), "threadNotFound");
  stdfs::remove_all(folder);
}

TEST(ThreadRegistry, ALockLeftByAnExceptionStaysPoisoned) {
  util::PoisonableMutex mutex;
  // An ordinary release must not poison the lock: this guard is a temporary let go at once, and
  // the block below can still take the mutex.
  ASSERT_TRUE(mutex.lock());
  EXPECT_THROW(
      {
        auto guard = mutex.lock();
        ASSERT_TRUE(guard);
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  // Two attempts show that a refused lock neither clears the poisoned state nor leaves the mutex
  // held, which would hang the second one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto again = mutex.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), "poisoned");
  }
}

}  // namespace
}  // namespace mq::threads::registry
