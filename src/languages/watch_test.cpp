// Tests of the languages folder's watcher with the real notifier: one event per quiet burst.
#include "languages/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace mq::languages {
namespace {

TEST(LanguageWatcher, ABurstOfChangesGivesOneEvent) {
  const auto folder = std::filesystem::temp_directory_path() / ("mq-langwatch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "de.json") << "{}";
  std::atomic<int> events{0};
  auto watcher = start_watcher(folder, [&] {
    ++events;
    return std::optional<std::string>();
  });
  ASSERT_TRUE(watcher);
  for (int i = 0; i < 3; ++i) {
    std::ofstream(folder / ("x" + std::to_string(i) + ".json")) << "{}";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::filesystem::remove(folder / "de.json");
  // The burst is due 400 ms after its last change; generous bounds for a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (events.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(events.load(), 1);
  mq::WatchedLanguages slot;
  slot.store(std::move(*watcher));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace mq::languages
