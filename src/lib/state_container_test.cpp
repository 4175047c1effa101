// Tests of the shared-state container.
#include "lib/state_container.h"

#include <gtest/gtest.h>

namespace mq::lib {
namespace {

// Checks that the container keeps the first value of a type, refuses a second or a null one, and
// shares that value through its handles.
struct Counter {
  int value = 0;
};

TEST(StateContainerTest, OnePiecePerType) {
  StateContainer state;
  EXPECT_EQ(state.find<Counter>(), nullptr);
  ASSERT_TRUE(state.add(std::make_shared<Counter>(Counter{1})));
  EXPECT_FALSE(state.add(std::make_shared<Counter>(Counter{2})));
  EXPECT_FALSE(state.add(std::shared_ptr<int>()));
  EXPECT_EQ(state.get<Counter>().value, 1);
  auto handle = state.shared<Counter>();
  // The handle points at the stored object, not a copy, so the 5 shows up in the next lookup.
  handle->value = 5;
  EXPECT_EQ(state.get<Counter>().value, 5);
}

}  // namespace
}  // namespace mq::lib
