// Tests of the walk over a thread's pieces of work.
#include "thread_governance/thread_root.h"

#include <gtest/gtest.h>

namespace mq::governance {
namespace {

TEST(ReadEach, TheFirstFailureEndsTheWalkAndDropsWhatWasRead) {
  std::vector<std::string> asked;
  auto reader = [&](const std::string& piece) -> std::expected<std::string, CoreError> {
    asked.push_back(piece);
    if (piece == "b") return std::unexpected(CoreError::engine_failed("b failed"));
    return "report " + piece;
  };
  auto failed = read_each<std::string>({"a", "b", "c"}, reader);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), CoreError::engine_failed("b failed"));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));  // c is never asked for

  asked.clear();
  EXPECT_EQ(read_each<std::string>({"a", "c"}, reader).value(), (std::vector<std::string>{"report a", "report c"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace mq::governance
