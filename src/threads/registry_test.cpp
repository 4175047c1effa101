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

std::string record(std::string_view id, std::string_view created, std::string_view more = "") {
  return R"({"id":")" + std::string(id) + R"(","name":"n","roots":[],"agentProfileId":"p","createdAt":")" +
         std::string(created) + R"(")" + std::string(more) + "}";
}

std::vector<std::string> ids_of(const std::vector<model::Thread>& threads) {
  std::vector<std::string> ids;
  for (const auto& thread : threads) ids.push_back(thread.id);
  return ids;
}

TEST(ThreadRegistry, ReloadReportsWhatWasAddedChangedOrRemoved) {
  const auto folder = stdfs::temp_directory_path() / ("mq-registry-" + std::to_string(::getpid()));
  stdfs::remove_all(folder);
  stdfs::create_directories(folder);
  const auto put = [&](std::string_view id, const std::string& text) {
    std::ofstream(folder / (std::string(id) + ".json")) << text;
  };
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
         put("k", record("k", "1", R"(,"x":2)"));
         put("c", record("c", "3"));
         stdfs::remove(folder / "b.json");
       },
       {"b", "c", "k"}, {"k", "a", "c"}},
      {"a file broken: its thread is gone", [&] { put("c", "{"); }, {"c"}, {"k", "a"}},
  };
  ThreadRegistry registry;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    auto reloaded = registry.reload(folder);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->changed, step.changed);
    EXPECT_EQ(ids_of(reloaded->threads), step.listed);
    auto listed = registry.list();
    ASSERT_TRUE(listed);
    EXPECT_EQ(ids_of(*listed), step.listed);
  }
  stdfs::remove_all(folder);
}

TEST(ThreadRegistry, ChangedIdsAreSortedByteByByteWithoutRepeats) {
  const model::Thread a{.id = "a"}, big_b{.id = "B"}, a_named{.id = "a", .name = "other"};
  EXPECT_EQ(changed_ids({a, a_named}, {a_named, a_named}), (std::vector<std::string>{}));
  EXPECT_EQ(changed_ids({a}, {big_b, a_named, a_named}), (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(changed_ids({big_b, a}, {}), (std::vector<std::string>{"B", "a"}));
}

TEST(ThreadRegistry, ALockLeftByAnExceptionStaysPoisoned) {
  PoisonableMutex mutex;
  ASSERT_TRUE(mutex.lock());
  EXPECT_THROW(
      {
        auto guard = mutex.lock();
        ASSERT_TRUE(guard);
        throw std::runtime_error("holder failed");
      },
      std::runtime_error);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto again = mutex.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), "poisoned");
  }
}

}  // namespace
}  // namespace mq::threads::registry
