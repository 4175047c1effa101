/*
 * Checks the projection from its parts to the whole. Two tables run the path and criteria rules on
 * plain strings, without git, and the last test commits documents to a temporary repository and
 * projects them. Its expected fingerprints come from the same function the projection uses, so
 * they show which text and criteria go in, not the fingerprint's own format.
 */
#include "publication/projection.h"

#include <gtest/gtest.h>

#include "git/test_repo.h"

namespace mq::publication::projection {
namespace {

using mq::git::testing::git_ok;
using mq::git::testing::RepoWithOrigin;
using mq::git::testing::write_file;

TEST(Projection, WhichFilesAreGlobalSpecifications) {
  struct Case {
    std::string path;
    std::string id;
  };
  // The accepted paths cover a subfolder, a name with a suffix, backslashes and a doubled ending.
  // The refused ones each break one rule: a contracts folder at either depth, number 000, a letter
  // in the number, no number, another ending, or a path not starting with the exact folder.
  const std::vector<Case> cases = {
      {"specs/global/SPEC-GLOBAL-001.md", "SPEC-GLOBAL-001"},
      {"specs/global/area/SPEC-GLOBAL-002-x.md", "SPEC-GLOBAL-002"},
      {"specs/global/SPEC-GLOBAL-012-naming-rules.md", "SPEC-GLOBAL-012"},
      {"specs\\global\\SPEC-GLOBAL-013.md", "SPEC-GLOBAL-013"},
      {"specs/global/SPEC-GLOBAL-014.md.md", "SPEC-GLOBAL-014"},
      {"specs/global/contracts/SPEC-GLOBAL-003.md", ""},
      {"specs/global/area/contracts/SPEC-GLOBAL-004.md", ""},
      {"specs/global/SPEC-GLOBAL-000.md", ""},
      {"specs/global/SPEC-GLOBAL-01a.md", ""},
      {"specs/global/README.md", ""},
      {"specs/global/SPEC-GLOBAL-005.txt", ""},
      {"specs/global/SPEC-GLOBAL-.md", ""},
      {"specs/globalx/SPEC-GLOBAL-006.md", ""},
      {"other/specs/global/SPEC-GLOBAL-007.md", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(identifier_of(c.path), c.id) << c.path;
}

TEST(Projection, DeclaredCriteria) {
  struct Case {
    std::string name;
    std::string document;
    std::vector<std::pair<std::string, std::string>> criteria;
  };
  // The dash after the id is dropped but a dash in a continued line stays, which is why "- b"
  // joins as "a - b". An id without words is still a criterion with an empty text, whereas a
  // malformed id gives none.
  const std::vector<Case> cases = {
      {"continued, then a blank line", "- **CA-1** \u2014 must do x\n  and y\n\nmore\n", {{"CA-1", "must do x and y"}}},
      {"only the id, then an indented line", "- **CA-2**\n indented text  \n", {{"CA-2", "indented text"}}},
      {"only the id, then a plain line", "- **CA-3**\nplain\n", {{"CA-3", ""}}},
      {"a letter after the digits", "- **CA-4a** no\n", {}},
      {"an asterisk bullet", "* **CA-5** no\n", {}},
      {"spaces and an en dash", "-  **CA-6**  \u2013  the words\n", {{"CA-6", "the words"}}},
      {"two starts in a row", "- **CA-7** one\n- **CA-8** two\n", {{"CA-7", "one"}, {"CA-8", "two"}}},
      {"leading zeros kept", "  - **CA-007** - kept\r\n", {{"CA-007", "kept"}}},
      {"a heading closes", "- **CA-9** a\n# Next\n  not joined\n", {{"CA-9", "a"}}},
      {"a tab-indented line closes", "- **CA-10** a\n\tnot joined\n", {{"CA-10", "a"}}},
      {"an indented bullet joins with its dash", "- **CA-11** a\n  - b\n", {{"CA-11", "a - b"}}},
      {"open at the end", "- **CA-12** last", {{"CA-12", "last"}}},
      {"no closing asterisks", "- **CA-13 nope\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(declared_here(c.document), c.criteria);
  }
}

// The b document is committed before the a document, so the expected order can only come from the
// paths. The last commit contains all four files.
TEST(Projection, DocumentsOfTheCommitInGitOrder) {
  RepoWithOrigin fixture;
  const auto& root = fixture.repo;
  fixture.commit_file("specs/global/SPEC-GLOBAL-007-b.md", "# B\n- **CA-1** b\n");
  fixture.commit_file("specs/global/SPEC-GLOBAL-007-a.md", "# A\n");
  fixture.commit_file("specs/global/contracts/SPEC-GLOBAL-003.md", "# C\n");
  const auto commit = fixture.commit_file("specs/global/notes.md", "n\n");
  // The working tree is never read.
  write_file(root / "specs/global/SPEC-GLOBAL-007-a.md", "# edited\n");
  auto projected = project(root, commit);
  ASSERT_TRUE(projected) << projected.error().to_string();
  // The contract and notes.md are in the commit but are not global specifications.
  ASSERT_EQ(projected->size(), 2U);
  EXPECT_EQ((*projected)[0].path, "specs/global/SPEC-GLOBAL-007-a.md");
  EXPECT_EQ((*projected)[0].spec.id, "SPEC-GLOBAL-007");
  EXPECT_EQ((*projected)[0].spec.commit, commit);
  // Matches the committed "# A\n"; reading the edited file would give another fingerprint.
  EXPECT_EQ((*projected)[0].spec.body_hash, worker::ombrisk_client::fingerprint_of("# A\n", {}));
  // Both files declare number 007, and neither replaces the other.
  EXPECT_EQ((*projected)[1].spec.id, "SPEC-GLOBAL-007");
  EXPECT_EQ((*projected)[1].spec.criteria, (std::vector<std::pair<std::string, std::string>>{{"CA-1", "b"}}));
  EXPECT_EQ((*projected)[1].spec.body_hash, worker::ombrisk_client::fingerprint_of("# B\n- **CA-1** b\n", {{"CA-1", "b"}}));

  // The first commit of the repository has no such documents, and an empty listing is a success.
  // The cut to 40 characters keeps one hash and drops the line feed after it.
  auto empty = project(root, git_ok(root, {"rev-list", "--max-parents=0", "HEAD"}).substr(0, 40));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Well formed but absent from the repository, so the listing is the step that fails, and its
  // description must appear in the error.
  auto unknown = project(root, "0123456789abcdef0123456789abcdef01234567");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind(), "gitError");
  EXPECT_NE(unknown.error().to_string().find("listing the global specifications"), std::string::npos);
}

}  // namespace
}  // namespace mq::publication::projection
