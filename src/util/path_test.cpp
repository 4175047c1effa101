// Tests of the lexical path helpers (tables) and of confinement through symbolic links.
#include "util/path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace mq::util::path {
namespace {

namespace stdfs = std::filesystem;

TEST(Path, Normalize) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  // In "a/b/../../.." two names are folded away and the third ".." remains, while "/.." stays at
  // the root because nothing lies above it.
  const Case cases[] = {
      {"a/./b/../c", "a/c"}, {"/a//b/", "/a/b"}, {"a/..", "."},    {"/..", "/"},
      {"../a/../b", "../b"}, {"./", "."},        {"/", "/"},       {"", ""},
      {"a/b/../../..", ".."}, {"/a/./", "/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Compared as strings, because path equality works by components and would not notice a
    // doubled separator.
    EXPECT_EQ(normalize(c.input).string(), c.expected);
  }
}

TEST(Path, SamePathAndWithin) {
  struct Case {
    std::string_view path;
    std::string_view root;
    bool same;
    bool within;
  };
  // Rows with "same" set are also "within", since a root contains itself. "/a/b/../c" starts with
  // the root's text but normalises to "/a/c", so it is outside.
  const Case cases[] = {
      {"/a/b", "/a/b", true, true},
      {"/a/b/", "/a/b", true, true},
      {"/a/b/c", "/a/b", false, true},
      {"/a/b/c", "/a/b/", false, true},
      {"/a/bc", "/a/b", false, false},
      {"/a", "/a/b", false, false},
      {"/a/b/../c", "/a/b", false, false},
      {"/a/b/./c/..", "/a/b", true, true},
      {"/x", "/", false, true},
      {"a/b", "a", false, true},
      {"a", "/a", false, false},
      {"a", ".", false, true},
      {"../a", ".", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " vs " + std::string(c.root));
    EXPECT_EQ(same_path(c.path, c.root), c.same);
    EXPECT_EQ(is_within(c.path, c.root), c.within);
  }
}

TEST(Path, ParentAndFileName) {
  struct Case {
    std::string_view input;
    std::optional<std::string_view> parent;
    std::optional<std::string_view> name;
  };
  // An empty parent for "a" is a value and differs from none, which "/" and "" give.
  const Case cases[] = {
      {"a/b", "a", "b"},          {"a/b/", "a", "b"},          {"/a", "/", "a"},
      {"a", "", "a"},             {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},                        {"a/..", std::nullopt, std::nullopt},
      {"/x/.bashrc", "/x", ".bashrc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto got_parent = parent(c.input);
    const auto got_name = file_name(c.input);
    // Checked before the dereferences below, which would be undefined on an empty optional.
    ASSERT_EQ(got_parent.has_value(), c.parent.has_value());
    ASSERT_EQ(got_name.has_value(), c.name.has_value());
    // Guards the name as well, because in each row parent and name are either both given or both
    // none.
    if (c.parent) {
      EXPECT_EQ(got_parent->string(), *c.parent);
      EXPECT_EQ(got_name->string(), *c.name);
    }
  }
}

TEST(Path, ConfineFollowsLinksAndRefusesEscapes) {
  std::string pattern = (stdfs::temp_directory_path() / "mq-path-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it gets the string's own writable buffer,
  // and pattern then holds the real folder name.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  // The temporary folder may itself be reached through a link. confine returns resolved paths, so
  // the expected ones must be built on a resolved base.
  const stdfs::path base = stdfs::canonical(pattern);
  const stdfs::path root = base / "root";
  stdfs::create_directories(root / "sub");
  stdfs::create_directory(base / "outside");
  stdfs::create_directory_symlink(base / "outside", root / "escape");
  // A link that stays inside the root: "inner/file" is accepted, but the answer names its target,
  // "sub/file".
  stdfs::create_directory_symlink(root / "sub", root / "inner");
  struct Case {
    std::string_view name;
    stdfs::path path;
    std::optional<stdfs::path> expected;
  };
  // Paths such as "new/deeper/x" are never created, which shows that only the existing prefix is
  // looked up. In "nope/../../outside" the missing part is folded away lexically, and the second
  // ".." then leaves the root.
  const Case cases[] = {
      {"plain", "sub/file.txt", root / "sub" / "file.txt"},
      {"not yet existing", "new/deeper/x", root / "new" / "deeper" / "x"},
      {"dot dot inside", "sub/../x", root / "x"},
      {"root itself", ".", root},
      {"absolute inside", root / "sub", root / "sub"},
      {"dot dot out", "../outside", std::nullopt},
      {"dot dot after a missing part", "nope/../../outside", std::nullopt},
      {"absolute outside", "/etc/passwd", std::nullopt},
      {"link out", "escape/file", std::nullopt},
      {"link inside", "inner/file", root / "sub" / "file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT and not ASSERT, so a failing row does not return before the folder is removed.
    EXPECT_EQ(confine(root, c.path), c.expected);
  }
  stdfs::remove_all(base);
}

}  // namespace
}  // namespace mq::util::path
