// Tests of the error-propagation macros with a move-only value and a custom error type.
#include "util/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace mq::util {
namespace {

struct Problem {
  std::string what;
};

std::expected<std::unique_ptr<int>, Problem> make(int value) {
  if (value < 0) {
    return std::unexpected(Problem{"negative"});
  }
  return std::make_unique<int>(value);
}

std::expected<void, Problem> check(int value) {
  if (value == 13) {
    return std::unexpected(Problem{"unlucky"});
  }
  return {};
}

std::expected<int, Problem> doubled(int value) {
  MQ_TRY(check(value));
  MQ_ASSIGN_OR_RETURN(auto pointer, make(value));
  std::unique_ptr<int> result;
  MQ_ASSIGN_OR_RETURN(result, make(*pointer * 2));  // An existing variable, twice in one scope.
  return *result;
}

TEST(Result, PropagatesErrorsAndBindsValues) {
  struct Case {
    int input;
    std::expected<int, std::string> expected;
  };
  const Case cases[] = {
      {4, 8},
      {-1, std::unexpected("negative")},
      {13, std::unexpected("unlucky")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto got = doubled(c.input);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_EQ(got.error().what, c.expected.error());
    }
  }
}

}  // namespace
}  // namespace mq::util
