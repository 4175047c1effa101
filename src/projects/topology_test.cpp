// The residence line of topology.yaml: which lines count, and rewrites that keep the rest.
#include "projects/topology.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "git/test_repo.h"

namespace mq::projects::topology {
namespace {

using git::testing::read_file;
using git::testing::TempDir;
using git::testing::write_file;

// Checks the line scanner on plain strings, then read_at and write_at on a real topology.yaml in a
// temporary folder. The scanner table fixes which lines count and which index and value they give;
// the rewrite table compares the whole file afterwards, so damage to a neighbouring line shows.
// The remaining tests cover the JSON form, the refusal of doubled or undecodable declarations, and
// the removal of leftover temporaries.
TEST(TopologyTest, WhichLinesDeclareTheResidence) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<std::pair<std::size_t, std::string>> lines;
  };
  const Case cases[] = {
      {"plain", "residence: github\n", {{0, "github"}}},
      {"comment and CRLF", "name: x\r\n# note\r\nresidence: github # the forge\r\n", {{2, "github"}}},
      {"quotes", "residence: 'ombrisk'\nresidence: \"\"\nresidence:\nresidence:   # none\n", {{0, "ombrisk"}}},
      {"indented lines are not top level", "  residence: ombrisk\n\tresidence: github\n", {}},
      {"a space before the colon", "residence : github\n", {}},
      {"case is kept", "residence: Github", {{0, "Github"}}},
      {"two lines, no final line feed", "residence: github\nx: 1\nresidence: ombrisk", {{0, "github"}, {2, "ombrisk"}}},
      {"quotes inside the comment cut", "residence: \"gith#ub\"", {{0, "gith"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(top_level_lines(c.text), c.lines);
  }
}

TEST(TopologyTest, RewritesKeepEveryOtherLine) {
  struct Case {
    std::string_view name;
    // No value means the file is not there at all, while an empty string means an empty file; both
    // end with the same text but differ in created.
    std::optional<std::string> before;
    Residence residence;
    std::string after;
    bool created;
  };
  // In the indented row the nested residence does not count, so a new top-level line is appended
  // and the nested one stays. In the mixed row the single CRLF on the second line decides the
  // ending for the other two as well.
  const Case cases[] = {
      {"no file", std::nullopt, Residence::ombrisk, "residence: ombrisk\n", true},
      {"CRLF kept", "name: x\r\n# note\r\nresidence: github # the forge\r\n", Residence::ombrisk,
       "name: x\r\n# note\r\nresidence: ombrisk\r\n", false},
      {"appended after a last line without line feed", "name: x", Residence::github, "name: x\nresidence: github\n",
       false},
      {"appended after an indented one", "a:\n  residence: ombrisk\n", Residence::github,
       "a:\n  residence: ombrisk\nresidence: github\n", false},
      {"replaced without a final line feed", "residence: Github\nz: 1", Residence::github,
       "residence: github\nz: 1", false},
      {"an empty file", "", Residence::github, "residence: github\n", false},
      {"mixed endings all become CRLF", "a: 1\nresidence: x\r\nb: 2\n", Residence::github,
       "a: 1\r\nresidence: github\r\nb: 2\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.before) write_file(dir.path() / "topology.yaml", *c.before);
    auto written = write_at(dir.path(), c.residence);
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_EQ(read_file(dir.path() / "topology.yaml"), c.after);
    EXPECT_EQ(written->created, c.created);
    // This value comes from the read that write_at makes after replacing the file, so it confirms
    // that the written line is one the reader accepts.
    EXPECT_EQ(written->topology.residence, c.residence);
    EXPECT_EQ(written->topology.origin, Origin::declared);
  }
}

TEST(TopologyTest, ReadingAnswersWhatIsDeclared) {
  TempDir dir;
  const auto file = dir.path() / "topology.yaml";
  // The temporary path is pasted in unescaped, which matches the dumped JSON as long as it holds
  // no quote, backslash or control character.
  const std::string prefix = R"({"governanceRoot":")" + dir.path().string() + R"(","path":")" + file.string() + "\",";
  // An ordered_json dumps its keys in insertion order, so comparing the text also fixes the key
  // order.
  EXPECT_EQ(to_json(*read_at(dir.path())).dump(),
            prefix + R"("present":false,"residence":"github","origin":"default","declared":null})");
  // Values are compared with their case, so the capital G leaves residence null while declared
  // still shows what the file says.
  write_file(file, "residence: Github\n");
  EXPECT_EQ(to_json(*read_at(dir.path())).dump(),
            prefix + R"("present":true,"residence":null,"origin":"declared","declared":"Github"})");
  // A file without a residence line differs from a missing file in present alone.
  write_file(file, "name: x\n");
  EXPECT_EQ(to_json(*read_at(dir.path())).dump(),
            prefix + R"("present":true,"residence":"github","origin":"default","declared":null})");
  EXPECT_EQ(to_json(none()).dump(),
            R"({"governanceRoot":"","path":"","present":false,"residence":"github","origin":"default","declared":null})");
}

TEST(TopologyTest, TwoResidenceLinesAreLeftAlone) {
  TempDir dir;
  const auto file = dir.path() / "topology.yaml";
  write_file(file, "residence: github\nresidence: ombrisk\n");
  // Asking for ombrisk, which one of the two lines already says, does not help: the count is
  // checked before any value is considered.
  auto written = write_at(dir.path(), Residence::ombrisk);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().to_string(), file.string() + " declares the residence 2 times at the top level; it is left untouched.");
  EXPECT_EQ(read_file(file), "residence: github\nresidence: ombrisk\n");
  // Reading still answers for the same file, from the first of the two lines.
  EXPECT_EQ(read_at(dir.path())->residence, Residence::github);

  // The line would count as a declaration if the bytes were accepted, so the error shows that the
  // UTF-8 check comes before the scan.
  write_file(file, "residence: \xff\n");
  auto unreadable = read_at(dir.path());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind(), "topologyUnwritable");
}

// A writer killed between its temporary and the rename leaves the temporary in the governance
// repository, where git shows it as untracked; the next rewrite removes it.
TEST(TopologyTest, ARewriteRemovesTheTemporaryOfAKilledWriter) {
  TempDir dir;
  write_file(dir.path() / "topology.yaml", "name: x\n");
  // No process can have the largest pid; pid 1 always runs, so its temporary is not an orphan.
  write_file(dir.path() / ".topology.yaml.2147483647.0.tmp", "name: x\nresidence: github\n");
  // This one has the same form and content as the orphan and differs only in its process id, so
  // the id must decide which is removed.
  write_file(dir.path() / ".topology.yaml.1.0.tmp", "name: x\nresidence: github\n");
  ASSERT_TRUE(write_at(dir.path(), Residence::ombrisk));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  // A directory iterator gives entries in no specified order, so the names are sorted before the
  // comparison.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{".topology.yaml.1.0.tmp", "topology.yaml"}));
  // Both temporaries hold a complete text saying github; finding ombrisk here shows that the
  // rewrite used its own content and not a leftover's.
  EXPECT_EQ(read_file(dir.path() / "topology.yaml"), "name: x\nresidence: ombrisk\n");
}

}  // namespace
}  // namespace mq::projects::topology
