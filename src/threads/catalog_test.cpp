// Tests of the thread catalog's list order.
#include "threads/catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace mq::threads::catalog {
namespace {

namespace stdfs = std::filesystem;

stdfs::path fresh_folder(std::string_view name) {
  const auto folder = stdfs::temp_directory_path() /
                      ("mq-threads-" + std::string(name) + "-" + std::to_string(::getpid()));
  stdfs::remove_all(folder);
  stdfs::create_directories(folder);
  return folder;
}

void put(const stdfs::path& folder, std::string_view file, std::string_view id, std::string_view created) {
  std::ofstream(folder / (std::string(file) + ".json"))
      << R"({"id":")" << id << R"(","name":"n","roots":[],"agentProfileId":"p","createdAt":")"
      << created << R"("})";
}

TEST(ThreadCatalog, ListsByCreationTimeThenIdAndReportsUnreadableFiles) {
  const auto folder = fresh_folder("order");
  put(folder, "f1", "b", "2026-01-02T00:00:00Z");
  put(folder, "f2", "a", "2026-01-02T00:00:00Z");
  put(folder, "f3", "z", "2026-01-01T00:00:00Z");
  put(folder, "f4", "B", "2026-01-02T00:00:00Z");
  // Two files of one id and one time: both kept, in either order.
  put(folder, "f5", "c", "2026-01-03T00:00:00Z");
  put(folder, "f6", "c", "2026-01-03T00:00:00Z");
  std::ofstream(folder / "broken.json") << R"({"id":"x"})";

  auto loaded = load_all(folder);
  ASSERT_TRUE(loaded);
  std::vector<std::string> ids;
  for (const auto& thread : loaded->records) ids.push_back(thread.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"z", "B", "a", "b", "c", "c"}));
  ASSERT_EQ(loaded->broken.size(), 1u);
  EXPECT_EQ(loaded->broken[0].file, "broken");
  EXPECT_EQ(loaded->broken[0].path, (folder / "broken.json").string());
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
