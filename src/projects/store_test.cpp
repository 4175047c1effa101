// The declaration file: round trips, refusals, read errors and the path forms.
#include "projects/store.h"

#include <gtest/gtest.h>

#include <set>

#include "git/test_repo.h"
#include "projects/machine.h"

namespace mq::projects::store {
namespace {

using git::testing::read_file;
using git::testing::TempDir;
using git::testing::write_file;

// Drives read, write and the path helpers, the declaration tests with real files in temporary
// folders. Those tests write raw text, read it, and check either the exact bytes that write puts
// back or the error that read returns. The path tests feed in spellings of existing, missing and
// linked folders and compare the resulting text. Cases sit in tables looped under SCOPED_TRACE, so
// a failure names its row, and where a case writes a declaration the loop makes a new TempDir, so
// no row sees another's file.
TEST(DeclarationTest, RoundTrips) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"only id and name", R"({"id":"p","name":"P"})",
       "{\n  \"id\": \"p\",\n  \"name\": \"P\",\n  \"description\": \"\",\n  \"externals\": []\n}"},
      {"nulls of the optional keys are absent",
       R"({"autoPropose":null,"trunk":null,"agentProfileId":null,"sourceRepository":null,"id":"p","name":"P"})",
       "{\n  \"id\": \"p\",\n  \"name\": \"P\",\n  \"description\": \"\",\n  \"externals\": []\n}"},
      {"unknown keys last, sorted at every depth, the later duplicate kept",
       R"({"zeta":{"b":1,"a":[{"y":1,"x":2}]},"id":"p","alpha":1,"name":"P","alpha":2,"trunk":"main"})",
       "{\n  \"id\": \"p\",\n  \"name\": \"P\",\n  \"description\": \"\",\n  \"externals\": [],\n"
       "  \"trunk\": \"main\",\n  \"alpha\": 2,\n  \"zeta\": {\n    \"a\": [\n      {\n        \"x\": 2,\n"
       "        \"y\": 1\n      }\n    ],\n    \"b\": 1\n  }\n}"},
      {"externals keep their own keys after path",
       R"({"id":"p","name":"P","externals":[{"z":true,"path":"docs","a":null}],"autoPropose":true})",
       "{\n  \"id\": \"p\",\n  \"name\": \"P\",\n  \"description\": \"\",\n  \"externals\": [\n    {\n"
       "      \"path\": \"docs\",\n      \"a\": null,\n      \"z\": true\n    }\n  ],\n  \"autoPropose\": true\n}"},
      {"every known key in its order",
       R"({"autoPropose":false,"trunk":"t","sourceRepository":"s","agentProfileId":"a","externals":[],"description":"d","name":"P","id":"p"})",
       "{\n  \"id\": \"p\",\n  \"name\": \"P\",\n  \"description\": \"d\",\n  \"externals\": [],\n"
       "  \"agentProfileId\": \"a\",\n  \"sourceRepository\": \"s\",\n  \"trunk\": \"t\",\n  \"autoPropose\": false\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(declaration_path(dir.path()), c.text);
    auto declared = read(dir.path());
    ASSERT_TRUE(declared) << declared.error().to_string();
    ASSERT_TRUE(write(dir.path(), *declared));
    // The comparison is byte for byte, so it pins the two-space indent, the key order and the
    // absence of a final line feed, none of which a comparison of parsed values would notice.
    EXPECT_EQ(read_file(declaration_path(dir.path())), c.written);
    auto again = read(dir.path());
    ASSERT_TRUE(again);
    // Equality covers the kept unknown keys too, so a key lost or changed by the rewrite fails
    // here.
    EXPECT_EQ(*again, *declared);
  }
}

TEST(DeclarationTest, RefusesWhatIsNotADeclaration) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string reason;
  };
  // Columns count from 1 and mark where the reader stopped. In {"name": "P"} the missing id is
  // noticed at the closing brace, character 13; in the duplicate row the second "name" ends at
  // character 27. The last row is valid JSON with both required keys, and is refused by the id
  // check that read makes after parsing.
  const Case cases[] = {
      {"no id", "{\"name\": \"P\"}", "missing field `id` at line 1 column 13"},
      {"autoPropose not a boolean", R"({"id":"p","name":"P","autoPropose":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 40"},
      {"description null", R"({"id":"p","name":"P","description":null})",
       "invalid type: null, expected a string at line 1 column 39"},
      {"an outside folder as a bare string", R"({"id":"p","name":"P","externals":["docs"]})",
       "invalid type: string \"docs\", expected struct DeclaredExternal at line 1 column 40"},
      {"a known key twice", R"({"id":"p","name":"P","name":"Q"})", "duplicate field `name` at line 1 column 27"},
      {"an array", R"(["p","P"])", "invalid type: sequence, expected struct Declared at line 1 column 0"},
      {"trailing characters", R"({"id":"p","name":"P"} x)", "trailing characters at line 1 column 23"},
      {"an id that leaves the projects folder", R"({"id":"../x","name":"P"})",
       "the id `../x` cannot name a file of this installation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = declaration_path(dir.path());
    write_file(file, c.text);
    auto declared = read(dir.path());
    ASSERT_FALSE(declared);
    EXPECT_EQ(declared.error().kind(), "projectUnreadable");
    EXPECT_EQ(declared.error().data()["reason"], c.reason);
    // The path reported is that of the declaration file, not of the project folder passed to read.
    EXPECT_EQ(declared.error().data()["path"], file.string());
    EXPECT_EQ(read_file(file), c.text);
  }
}

// The outcome depends on the order of checks in read: the folder is examined first, so a regular
// file given as root counts as rootMissing, and a missing declaration gives notAProject only once
// the root is known to be a folder.
TEST(DeclarationTest, ReadFailsByWhatTheFolderIs) {
  TempDir dir;
  write_file(dir.path() / "file", "x");
  std::filesystem::create_directories(dir.path() / "plain");
  struct Case {
    std::filesystem::path root;
    std::string_view kind;
  };
  const Case cases[] = {
      {dir.path() / "missing", "rootMissing"},
      {dir.path() / "file", "rootMissing"},
      {dir.path() / "plain", "notAProject"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.string());
    auto declared = read(c.root);
    ASSERT_FALSE(declared);
    EXPECT_EQ(declared.error().kind(), c.kind);
    EXPECT_FALSE(is_project(c.root));
  }
  // The byte 0xff cannot occur in UTF-8, so read stops before parsing and answers ioError; past
  // that check, a bad declaration would give projectUnreadable.
  write_file(declaration_path(dir.path() / "bytes"), "{\"id\":\"p\",\"name\":\"\xff\"}");
  auto bytes = read(dir.path() / "bytes");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind(), "ioError");
}

// The system cannot resolve paths that do not exist, so these rows reach the fallback by hand.
// They rely on no mq-missing existing in the working directory, the two folders above it, or the
// file system root.
TEST(PathFormsTest, CanonicalOfMissingPathsIsLexical) {
  struct Case {
    std::string_view path;
    std::string_view canonical;
  };
  // In "/mq-missing/a/../../.." the first two ".." remove a and mq-missing; the third finds
  // nothing left to remove and stays, giving "/..". In "mq-missing/.." the one component is
  // removed and the result is the empty path.
  const Case cases[] = {
      {"mq-missing/./b/../c", "mq-missing/c"},
      {"../mq-missing", "../mq-missing"},
      {"mq-missing/..", ""},
      {"mq-missing/../..", ".."},
      {"../../mq-missing", "../../mq-missing"},
      {"/mq-missing/a/../../..", "/.."},
      {"/mq-missing//x/", "/mq-missing/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(canonical(std::string(c.path)).string(), c.canonical);
  }
}

TEST(PathFormsTest, InsideComparesWholeComponents) {
  TempDir dir;
  // The folder pdocs begins with the same letters as p but is a different component, so a
  // comparison of plain text prefixes would wrongly place it inside.
  const auto p = dir.path() / "p";
  std::filesystem::create_directories(p / "docs" / "a");
  std::filesystem::create_directories(dir.path() / "pdocs");
  std::filesystem::create_directories(dir.path() / "out");
  // The link lies in p by spelling, but its target is beside p; links are resolved before the
  // comparison, so it counts as outside.
  std::filesystem::create_symlink(dir.path() / "out", p / "link");
  struct Case {
    std::string_view name;
    std::filesystem::path path;
    std::optional<std::string> inside;
  };
  // The row with the missing folder needs a temporary path free of links: the base is resolved by
  // the system, the missing path only by its spelling, and the two must still share their leading
  // components.
  const Case cases[] = {
      {"the base itself", p, std::nullopt},
      {"a folder below", p / "docs" / "a", "docs/a"},
      {"a sibling sharing the prefix", dir.path() / "pdocs", std::nullopt},
      {"a missing folder below", p / "new" / "." / "x", "new/x"},
      {"a link leading out", p / "link", std::nullopt},
      {"a spelling with ..", p / "docs" / ".." / "docs", "docs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(relative_inside(p, c.path), c.inside);
  }
  // The trailing slash adds an empty last component, which must not reach the stored text.
  EXPECT_EQ(normalize_external(p, p / "docs/"), "docs");
  EXPECT_EQ(normalize_external(p, dir.path() / "pdocs"), (dir.path() / "pdocs").string());
  // An outside folder is stored under its resolved target, so the link's own name does not appear.
  EXPECT_EQ(normalize_external(p, p / "link"), (dir.path() / "out").string());
}

// The process id is the same for both names, so the part after it must differ between calls;
// otherwise two writes in one process could share a temporary file.
TEST(DeclarationTest, WritesTakeDistinctTemporaryNames) {
  const auto first = machine::temp_name("project");
  const auto second = machine::temp_name("project");
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.starts_with(".project." + std::to_string(::getpid()) + "."));
  EXPECT_TRUE(first.ends_with(".tmp"));
  TempDir dir;
  // The first write also has to create the .morvaquentis folder; the second replaces an existing
  // declaration.
  ASSERT_TRUE(write(dir.path(), Declared{.id = "p", .name = "P"}));
  ASSERT_TRUE(write(dir.path(), Declared{.id = "p", .name = "Q"}));
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / ".morvaquentis")) {
    left.insert(entry.path().filename().string());
  }
  // Had either write left its temporary behind, the listing would hold a second name.
  EXPECT_EQ(left, std::set<std::string>{"project.json"});
}

}  // namespace
}  // namespace mq::projects::store
