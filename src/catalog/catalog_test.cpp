// Tests of the record catalog over a small record type in a temporary folder.
#include "catalog/catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace mq::catalog {
namespace {

namespace fs = std::filesystem;

// Exercises the catalog through its templates with Note, a record of two required strings whose
// read_json and to_json are found by argument-dependent lookup. Tests start from a folder that
// does not exist yet and often plant files by hand, bypassing the catalog, to bring about states
// that write would not leave: broken JSON, foreign extensions, folders in place of files.
struct Note {
  std::string id;
  std::string text;
};

util::json::Status read_json(util::json::Node node, Note& out) {
  return util::json::ObjectReader(node, "struct Note").required("id", out.id).required("text", out.text).read();
}

nlohmann::ordered_json to_json(const Note& note) { return {{"id", note.id}, {"text", note.text}}; }

std::string content(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    m_root = fs::temp_directory_path() / ("mq-catalog-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    // Nothing of this path exists after SetUp, so the first write has to create all of its levels.
    m_folder = m_root / "deep" / "threads";
  }
  void TearDown() override { fs::remove_all(m_root); }

  fs::path m_root;
  fs::path m_folder;
};

TEST_F(CatalogTest, AMissingFolderLoadsEmptyAndTheFirstWriteCreatesIt) {
  auto empty = load_all<Note>(m_folder);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->records.empty());
  EXPECT_TRUE(empty->broken.empty());

  ASSERT_TRUE(write(m_folder, "a", Note{"a", "first"}));
  ASSERT_TRUE(write(m_folder, "a", Note{"a", "second"}));
  EXPECT_EQ(content(m_folder / "a.json"), "{\n  \"id\": \"a\",\n  \"text\": \"second\"\n}");
  // Only a.json may remain: neither write leaves a temporary file behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"a.json"});
}

TEST_F(CatalogTest, BadFilesComeBackAsBrokenSortedByteWise) {
  // A folder whose name ends in .json is listed like a file and fails only when read, hence the
  // "Is a directory" entry below.
  fs::create_directories(m_folder / "e.json");
  std::ofstream(m_folder / "b.json") << "not json";
  std::ofstream(m_folder / "B.json") << R"({"id":"B"})";
  std::ofstream(m_folder / "c.txt") << "x";
  std::ofstream(m_folder / ".d.7.tmp") << "x";
  std::ofstream(m_folder / "x.JSON") << "x";
  std::ofstream(m_folder / "wrong.json") << R"({"id":"other","text":"kept as it is"})";
  auto loaded = load_all<Note>(m_folder);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->records.size(), 1u);
  // The record's id comes from the content; the catalog does not compare it with the stem, here
  // "wrong".
  EXPECT_EQ(loaded->records[0].id, "other");
  ASSERT_EQ(loaded->broken.size(), 3u);
  EXPECT_EQ(loaded->broken[0].file, "B");
  // The text {"id":"B"} is ten characters long and the missing field shows up at its closing
  // brace, hence column 10.
  EXPECT_EQ(loaded->broken[0].message, "missing field `text` at line 1 column 10");
  EXPECT_EQ(loaded->broken[1].file, "b");
  EXPECT_EQ(loaded->broken[1].path, (m_folder / "b.json").string());
  EXPECT_EQ(loaded->broken[2].file, "e");
  EXPECT_EQ(loaded->broken[2].message, "Is a directory (os error 21)");
}

TEST_F(CatalogTest, InspectTellsAbsentFromUnreadable) {
  fs::create_directories(m_folder / "dir.json");
  std::ofstream(m_folder / "empty.json") << "";
  ASSERT_TRUE(write(m_folder, "ok", Note{"ok", "x"}));
  struct Case {
    std::string_view id;
    Inspection::State state;
  };
  // The last id would resolve to the existing ok.json, so absent shows that the id itself was
  // refused.
  const Case cases[] = {{"missing", Inspection::State::absent},
                        {"dir", Inspection::State::absent},
                        {"empty", Inspection::State::unreadable},
                        {"ok", Inspection::State::readable},
                        {"../threads/ok", Inspection::State::absent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(inspect<Note>(m_folder, c.id).state, c.state);
  }
}

TEST_F(CatalogTest, RemoveTwiceSucceedsAndUnsafeIdsTouchNothing) {
  ASSERT_TRUE(write(m_folder, "a", Note{"a", "x"}));
  EXPECT_TRUE(remove(m_folder, "a"));
  EXPECT_TRUE(remove(m_folder, "a"));
  // This is the file that "../outside" would name from m_folder; it has to survive the loop.
  std::ofstream(m_root / "deep" / "outside.json") << "{}";
  for (const std::string_view id : {"../outside", "..", "", "a/b"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(remove(m_folder, id).error().kind(), "ioError");
    EXPECT_EQ(write(m_folder, id, Note{"x", "y"}).error().kind(), "ioError");
  }
  EXPECT_TRUE(fs::exists(m_root / "deep" / "outside.json"));
}

TEST_F(CatalogTest, AFailedRenameKeepsTheOldRecordAndLeavesNoTemporary) {
  // A folder with content stands at the target path, and renaming a file cannot replace it.
  fs::create_directories(m_folder / "held.json" / "inside");
  EXPECT_EQ(write(m_folder, "held", Note{"held", "x"}).error().kind(), "ioError");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"held.json"});
}

}  // namespace
}  // namespace mq::catalog
