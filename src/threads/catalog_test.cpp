// Tests of the thread catalog's list order.
#include "threads/catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace mq::threads::catalog {
namespace {

namespace stdfs = std::filesystem;

// The process id in the name keeps test processes that run side by side apart, and remove_all
// clears what an earlier process with the same id left, so the caller starts from an empty folder.
stdfs::path fresh_folder(std::string_view name) {
  const auto folder = stdfs::temp_directory_path() /
                      ("mq-threads-" + std::string(name) + "-" + std::to_string(::getpid()));
  stdfs::remove_all(folder);
  stdfs::create_directories(folder);
  return folder;
}

// File name and id are separate arguments so that a test can write a record whose id disagrees
// with its file. The values go into the JSON unescaped, so they must hold no quote or backslash.
void put(const stdfs::path& folder, std::string_view file, std::string_view id, std::string_view created) {
  std::ofstream(folder / (std::string(file) + ".json"))
      << R"({"id":")" << id << R"(","name":"n","roots":[],"agentProfileId":"p","createdAt":")"
      << created << R"("})";
}

TEST(ThreadCatalog, ListsByCreationTimeThenIdAndReportsUnreadableFiles) {
  const auto folder = fresh_folder("order");
  put(folder, "b", "b", "2026-01-02T00:00:00Z");
  put(folder, "a", "a", "2026-01-02T00:00:00Z");
  put(folder, "z", "z", "2026-01-01T00:00:00Z");
  put(folder, "B", "B", "2026-01-02T00:00:00Z");
  put(folder, "c", "c", "2026-01-03T00:00:00Z");
  // Valid JSON, but with none of the other fields that put writes, so it fails when read as a
  // thread rather than as JSON.
  std::ofstream(folder / "broken.json") << R"({"id":"x"})";
  // A record under another id's name: renaming or deleting it would touch the wrong file.
  put(folder, "other", "c", "2026-01-03T00:00:00Z");

  auto loaded = load_all(folder);
  ASSERT_TRUE(loaded);
  std::vector<std::string> ids;
  for (const auto& thread : loaded->records) ids.push_back(thread.id);
  // z has the earliest time. B, a and b share one time and fall back to the id, where 'B' (0x42)
  // comes before 'a' (0x61).
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "B", "a", "b", "c"}));
  ASSERT_EQ(loaded->broken.size(), 2u);
  EXPECT_EQ(loaded->broken[0].file, "broken");
  EXPECT_EQ(loaded->broken[0].path, (folder / "broken.json").string());
  EXPECT_EQ(loaded->broken[1].file, "other");
  EXPECT_EQ(loaded->broken[1].message, "the record names the id 'c', which is not its file name");
  stdfs::remove_all(folder);
}

TEST(ThreadCatalog, AMissingFolderHoldsNothing) {
  auto loaded = load_all(stdfs::temp_directory_path() / "mq-threads-no-such-folder");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->records.empty());
  EXPECT_TRUE(loaded->broken.empty());
}

}  // namespace
}  // namespace mq::threads::catalog
