// Tests of resolving profile paths inside a session folder.
#include "agents/paths.h"

#include <gtest/gtest.h>

namespace mq::agents::paths {
namespace {

// Drives resolve_inside through a table with the root /r: a dot part and a trailing separator
// vanish, so "a/./b" gives /r/a/b, while "a/../b" is refused although it would stay inside, as are
// an absolute path and one with no name left.
TEST(ResolveInside, KeepsPlainNamesAndRefusesEverythingThatCouldLeave) {
  struct Case {
    std::string_view relative;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {".agent/waiting", "/r/.agent/waiting"},
      {"a/./b", "/r/a/b"},
      {"a/b/", "/r/a/b"},
      {"a/../b", std::nullopt},
      {"..", std::nullopt},
      {"/tmp/x", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"./.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(resolve_inside("/r", c.relative), c.expected);
  }
}

}  // namespace
}  // namespace mq::agents::paths
