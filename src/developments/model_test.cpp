// The development record's file form and the catalog's reading and order.
#include "developments/catalog.h"

#include <gtest/gtest.h>

#include "git/test_repo.h"

namespace mq::developments {
namespace {

using git::testing::TempDir;
using git::testing::write_file;

// The written text is compared byte for byte, so the test pins key order and omitted keys as well
// as values.
TEST(DevelopmentRecordTest, RoundTrips) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string written;
  };
  // The first two cases show the difference between defaults and optionals: an absent
  // `description` comes back as an empty string, a null `setId` disappears, and an empty `pieces`
  // list stays because it is present.
  const Case cases[] = {
      {"defaults written back", R"({"id":"d","name":"N"})",
       R"({"id":"d","name":"N","description":"","createdAt":""})"},
      {"null optionals dropped, empty lists kept", R"({"id":"d","name":"N","setId":null,"pieces":[],"roots":null})",
       R"({"id":"d","name":"N","description":"","pieces":[],"createdAt":""})"},
      {"kept keys last and sorted; unknown keys of roots and threads dropped",
       R"({"z":{"b":1,"a":2},"createdAt":"c","id":"d","a":0,"name":"N","threads":[{"role":"dev","id":"t","x":1}],)"
       R"("roots":[{"branch":"b","role":"governance","worktree":"w","repo":"r","x":1}]})",
       R"({"id":"d","name":"N","description":"","roots":[{"repo":"r","worktree":"w","role":"governance","branch":"b"}],)"
       R"("threads":[{"id":"t","role":"dev"}],"createdAt":"c","a":0,"z":{"a":2,"b":1}})"},
      {"every known key in its order",
       R"({"createdAt":"c","threads":[{"instructions":"i","role":"dev","id":"t"}],"pieces":["P"],"artifact":"A",)"
       R"("setId":"s","description":"D","name":"N","id":"d"})",
       R"({"id":"d","name":"N","description":"D","setId":"s","artifact":"A","pieces":["P"],)"
       R"("threads":[{"id":"t","role":"dev","instructions":"i"}],"createdAt":"c"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = util::json::read_text<model::Development>(c.text);
    // ASSERT leaves the test at once, which the next line needs because it dereferences the
    // record.
    ASSERT_TRUE(record) << record.error().text();
    EXPECT_EQ(util::json::write(to_json(*record)), c.written);
  }
}

// The messages are compared whole, position included, so a change in wording or in where the
// reader notices the error fails here.
TEST(DevelopmentRecordTest, RefusesWithTheReadersMessage) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view message;
  };
  // Columns count from 1 and point at where the reader stopped. A missing field is noticed at the
  // closing brace of its object, column 12 in `{"name":"N"}`; a duplicate at the end of the second
  // key, column 27 in the `name` case. For a root or thread it is the inner object's brace, not
  // the record's.
  const Case cases[] = {
      {"no id", R"({"name":"N"})", "missing field `id` at line 1 column 12"},
      {"no name", R"({"id":"d","description":"D"})", "missing field `name` at line 1 column 28"},
      {"name twice", R"({"id":"d","name":"N","name":"M"})", "duplicate field `name` at line 1 column 27"},
      {"null description", R"({"id":"d","name":"N","description":null})",
       "invalid type: null, expected a string at line 1 column 39"},
      {"root without worktree", R"({"id":"d","name":"N","roots":[{"repo":"r","role":"governed","branch":"b"}]})",
       "missing field `worktree` at line 1 column 73"},
      {"root with an unknown role", R"({"id":"d","name":"N","roots":[{"repo":"r","worktree":"w","role":"x","branch":"b"}]})",
       "unknown variant `x`, expected `governance` or `governed` at line 1 column 67"},
      {"thread without role", R"({"id":"d","name":"N","threads":[{"id":"t","instructions":"i"}]})",
       "missing field `role` at line 1 column 61"},
      {"thread id twice", R"({"id":"d","name":"N","threads":[{"id":"t","id":"u","role":"r"}]})",
       "duplicate field `id` at line 1 column 46"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = util::json::read_text<model::Development>(c.text);
    // The error may only be taken from a failed read, so a text that is wrongly accepted must stop
    // the test here.
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().text(), c.message);
  }
}

TEST(DevelopmentCatalogTest, ReadsSortsAndListsBrokenFiles) {
  TempDir dir;
  const auto& folder = dir.path();
  // b is written before a with the same `createdAt`, so the expected order cannot come from the
  // time of writing.
  write_file(folder / "b.json", R"({"id":"b","name":"B","createdAt":"2026-01-01T00:00:00Z"})");
  write_file(folder / "a.json", R"({"id":"a","name":"A","createdAt":"2026-01-01T00:00:00Z"})");
  // Without `createdAt` the record reads as having an empty one, which sorts before every date.
  write_file(folder / "old.json", R"({"id":"old","name":"O"})");
  // File name and id differ on purpose, to show below which of them a lookup uses.
  write_file(folder / "named.json", R"({"id":"inner","name":"I","createdAt":"2027"})");
  // This root lacks `branch` and the next file has an unknown role; both are valid JSON that the
  // strict root reader refuses.
  write_file(folder / "nobranch.json", R"({"id":"x","name":"X","roots":[{"repo":"r","worktree":"w","role":"governed"}]})");
  write_file(folder / "badrole.json", R"({"id":"y","name":"Y","roots":[{"repo":"r","worktree":"w","role":"boss","branch":"b"}]})");
  // The content is not valid JSON, yet only two broken files are expected below, so this file must
  // be passed over and not reported.
  write_file(folder / ".a.1.tmp", "{");
  auto catalog = catalog::load_all(folder);
  ASSERT_TRUE(catalog);
  std::vector<std::string> ids;
  for (const auto& record : catalog->records) ids.push_back(record.id);
  // `createdAt` orders as text: the empty one first, then the two equal dates with a before b,
  // then "2027", which is greater than "2026-01-01T00:00:00Z" at its fourth character.
  EXPECT_EQ(ids, (std::vector<std::string>{"old", "a", "b", "inner"}));
  ASSERT_EQ(catalog->broken.size(), 2u);
  // Broken files are named without `.json` and come in name order, although nobranch was written
  // first.
  EXPECT_EQ(catalog->broken[0].file, "badrole");
  EXPECT_EQ(catalog->broken[1].file, "nobranch");

  // A lookup goes by file name and not by the id inside: "inner" finds nothing, while "named"
  // returns the record whose id is "inner".
  EXPECT_FALSE(catalog::read(folder, "inner"));
  ASSERT_TRUE(catalog::read(folder, "named"));
  EXPECT_EQ(catalog::read(folder, "named")->id, "inner");
  EXPECT_FALSE(catalog::read(folder, "nobranch"));
  // A name that steps out of the folder must give no record.
  EXPECT_FALSE(catalog::read(folder, "../b"));
  // A folder that does not exist counts as an empty catalog, not as an error.
  ASSERT_TRUE(catalog::load_all(folder / "missing"));
  EXPECT_TRUE(catalog::load_all(folder / "missing")->records.empty());
}

}  // namespace
}  // namespace mq::developments
