// Tests of the model cache, its keys and the fingerprint of a root's model files.
#include "governance/cache.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <atomic>
#include <thread>

namespace mq::governance {
namespace {

namespace fs = std::filesystem;
using git::testing::TempDir;
using git::testing::write_file;

// Exercises root keys, the fingerprint and the cache against real files in temporary folders. The
// fingerprint tests change one property at a time and compare the result with an earlier one. The
// cache tests pass in a source of their own, which counts its runs or holds one back, so they can
// tell a cached answer from a fresh one and see what happens while a run is under way.
TEST(CacheKeys, CompareByComponents) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  // The dot in "gov/." is dropped because it is not the first component, while the one in "./gov"
  // is kept and makes the keys differ.
  const Case cases[] = {
      {"/w/gov", "/w/gov/", true},     {"/w//gov", "/w/gov", true},   {"/w/./gov", "/w/gov", true},
      {"/w/x/../gov", "/w/gov", false}, {"./gov", "gov", false},       {"gov/.", "gov", true},
      {"/w/gov", "w/gov", false},      {"/w/Gov", "/w/gov", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(same_root(c.a, c.b), c.same);
  }
}

// Sets a file's modification time to `seconds` since 1970.
void set_time(const fs::path& file, long seconds) {
  // utimes takes the access time first and the modification time second; the microseconds are
  // zero, so repeated calls give exactly the same time.
  struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

TEST(Fingerprint, SeesNamesSizesAndTimesOfModelFilesOnly) {
  TempDir dir;
  const auto root = dir.path();
  EXPECT_EQ(fingerprint(root), std::nullopt);
  fs::create_directories(root / "model" / "empty");
  fs::create_directories(root / "features");
  EXPECT_EQ(fingerprint(root), std::nullopt);  // folders alone count for nothing

  write_file(root / "features" / "f.yaml", "a");
  // Pinned so that later rewrites differ from this state only in what the test changes.
  set_time(root / "features" / "f.yaml", 1000);
  const auto first = fingerprint(root);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(fingerprint(root), first);

  write_file(root / "other.txt", "x");                 // outside the model files
  fs::create_directories(root / "features" / "new");   // an empty folder
  EXPECT_EQ(fingerprint(root), first);

  write_file(root / "features" / "f.yaml", "b");       // same size, same time: not seen
  set_time(root / "features" / "f.yaml", 1000);
  EXPECT_EQ(fingerprint(root), first);

  set_time(root / "features" / "f.yaml", 1001);         // touched
  const auto touched = fingerprint(root);
  EXPECT_NE(touched, first);

  write_file(root / "project-model.yaml", "p");
  EXPECT_NE(fingerprint(root), touched);
}

TEST(Fingerprint, ALinkCycleIsWalkedOnce) {
  TempDir dir;
  const auto root = dir.path();
  fs::create_directories(root / "model" / "a");
  write_file(root / "model" / "a" / "x.yaml", "x");
  // The walk goes from model to a to loop, whose device and inode are those of model, already on
  // the path. Without that check the call would keep descending.
  fs::create_directory_symlink(root / "model", root / "model" / "a" / "loop");
  EXPECT_TRUE(fingerprint(root).has_value());
}

TEST(Cache, KeepsAnswersUntilTheFilesChangeAndNeverErrors) {
  TempDir dir;
  const auto root = dir.path();
  int runs = 0;
  std::optional<CoreError> fail;
  // Captures by reference, so the test can switch failure on and off between calls; the engine
  // text names the run that made the answer.
  Cache cache([&](const fs::path&) -> ModelResult {
    ++runs;
    if (fail) return std::unexpected(*fail);
    if (runs == 1) return std::nullopt;  // not governed
    model::GovernanceModel model;
    model.projection = 1;
    model.engine = "run " + std::to_string(runs);
    return model;
  });

  EXPECT_EQ(cache.model(root).value(), std::nullopt);
  EXPECT_EQ(cache.model(root / ".").value(), std::nullopt);  // the same root, from the cache
  EXPECT_EQ(runs, 1);

  // The first model file turns the fingerprint from absent to present, which forces run 2.
  write_file(root / "model" / "m.yaml", "m");
  EXPECT_EQ(cache.model(root).value()->engine, "run 2");
  EXPECT_EQ(cache.model(root.string() + "/").value()->engine, "run 2");
  EXPECT_EQ(runs, 2);

  fail = CoreError::engine_failed("boom");
  // The files are unchanged, so without this the next call would return run 2 and never reach the
  // failing source. Runs 3 and 4 both fail.
  cache.invalidate(root);
  EXPECT_FALSE(cache.model(root).has_value());
  EXPECT_FALSE(cache.model(root).has_value());  // errors are never stored
  EXPECT_EQ(runs, 4);
  fail.reset();
  EXPECT_EQ(cache.model(root).value()->engine, "run 5");
  // The size goes from 1 to 2 bytes, so the fingerprint changes even if the clock has not moved
  // on.
  write_file(root / "model" / "m.yaml", "mm");
  fail = CoreError::engine_failed("boom");
  EXPECT_FALSE(cache.model(root).has_value());
  fail.reset();
  EXPECT_EQ(cache.model(root).value()->engine, "run 7");  // the failed run left the old entry stale
}

TEST(Cache, TheEngineRunsWithoutTheLock) {
  TempDir dir;
  std::atomic<bool> release{false};
  std::atomic<int> inside{0};
  Cache cache([&](const fs::path& root) -> ModelResult {
    if (root.filename() == "slow") {
      ++inside;
      while (!release) std::this_thread::yield();
    }
    return std::nullopt;
  });
  std::thread slow([&] { (void)cache.model(dir.path() / "slow"); });
  while (inside == 0) std::this_thread::yield();
  // If the lock were held during a run, this call would wait for the slow one, which waits for
  // release, and the test would hang.
  EXPECT_TRUE(cache.model(dir.path() / "fast").has_value());  // answers while the slow run holds on
  cache.invalidate(dir.path() / "slow");
  release = true;
  slow.join();
}

}  // namespace
}  // namespace mq::governance
