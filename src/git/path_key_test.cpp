// Tests of path comparison: same_path keys, write-turn keys, containment and the worktree slot.
#include "git/path_key.h"
#include "git/worktree.h"

#include <gtest/gtest.h>

namespace mq::git::worktree {
namespace {

// Checks path comparison with tables of spellings, each row run under its own name so that a
// failure tells which spelling broke. The tables for same_path and component_key give opposite
// answers for the same pair: /x/./repo and /x/repo differ for the first and match for the second.
// A change that brings the two rules together therefore fails here.
TEST(SamePath, ComparesTextAfterSlashesOnly) {
  struct Case {
    std::string_view name;
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"trailing slash", "/x/repo/", "/x/repo", true},
      {"backslashes", "C:\\x\\repo", "C:/x/repo", true},
      {"root and empty", "/", "", true},
      {"dot component", "/x/./repo", "/x/repo", false},
      {"letter case", "/x/Repo", "/x/repo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(same_path(c.a, c.b), c.same);
  }
}

// Keys are compared with each other, not with fixed text, so the table settles which spellings
// share a key and leaves the key's own format open.
TEST(ComponentKey, SharesOneKeyPerFolderSpelling) {
  struct Case {
    std::string_view name;
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"repeated separator", "/x//repo", "/x/repo", true},
      {"trailing separator", "/x/repo/", "/x/repo", true},
      {"interior dot", "/x/./repo", "/x/repo", true},
      {"parent component is not resolved", "/x/y/../repo", "/x/repo", false},
      {"relative spelling", "x/repo", "/x/repo", false},
      {"sibling with common prefix", "/x/repo2", "/x/repo", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(component_key(c.a) == component_key(c.b), c.same);
  }
}

// The sibling row is one that a plain text prefix test would get wrong: /w/bc/x starts with /w/b
// as text, but its second name is bc, not b.
TEST(LiesUnder, ComparesWholeComponents) {
  struct Case {
    std::string_view name;
    std::string path;
    std::string root;
    bool under;
    std::string relative;
  };
  const Case cases[] = {
      {"the root itself", "/w/b", "/w/b", true, ""},
      {"below", "/w/b/.git/index", "/w/b", true, ".git/index"},
      {"sibling sharing a prefix", "/w/bc/x", "/w/b", false, ""},
      {"root with trailing slash", "/w/b/x", "/w/b/", true, "x"},
      {"above", "/w", "/w/b", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path relative;
    EXPECT_EQ(lies_under(c.path, c.root, &relative), c.under);
    // The rest is checked only for a true answer, since lies_under does not write it otherwise.
    // For /w/b/.git/index the two names of the root are skipped and .git/index remains.
    if (c.under) {
      EXPECT_EQ(relative, std::filesystem::path(c.relative));
    }
  }
}

// The accepted rows end in .worktrees, the repository's folder name and one more name. What comes
// before may differ, as /q/.worktrees/repo/t1 does for /p/repo, but a last name of "." or ".." is
// refused.
TEST(WorktreeSlot, TakesOnlyANamedTreeTwoLevelsBelowTheSlotFolder) {
  struct Case {
    std::string_view name;
    std::string repository;
    std::string tree;
    bool slot;
  };
  const Case cases[] = {
      {"slot", "/p/repo", "/p/.worktrees/repo/t1", true},
      {"slot elsewhere on disk", "/p/repo", "/q/.worktrees/repo/t1", true},
      {"trailing slashes", "/p/repo/", "/p/.worktrees/repo/t1/", true},
      {"other repository's slot", "/p/repo", "/p/.worktrees/other/t1", false},
      {"the slot folder itself", "/p/repo", "/p/.worktrees/repo", false},
      {"slot ending in ..", "/p/repo", "/p/.worktrees/repo/t1/..", false},
      {"slot ending in .", "/p/repo", "/p/.worktrees/repo/.", false},
      {"no slot folder", "/p/repo", "/p/worktrees/repo/t1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(in_worktree_slot(c.repository, c.tree), c.slot);
  }
}

}  // namespace
}  // namespace mq::git::worktree
