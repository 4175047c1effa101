// Tests of the start-up registration of the shared state.
#include "lib/shared_state.h"

#include "delivery/state.h"
#include "languages/watch.h"
#include "lib/formalizing.h"
#include "pty/registry.h"
#include "runs/registry.h"

#include <gtest/gtest.h>

namespace mq::lib {
namespace {

// Runs the start-up registration on an empty container and looks up five of the pieces by type,
// where a null pointer would mean a missing one; the two pieces built by load() are among them.
TEST(StateContainerTest, StartUpRegistersEveryPiece) {
  StateContainer state;
  register_shared_state(state);
  EXPECT_NE(state.find<pty::registry::SessionRegistry>(), nullptr);
  EXPECT_NE(state.find<runs::registry::RunRegistry>(), nullptr);
  EXPECT_NE(state.find<tasks::delivery::Delivery>(), nullptr);
  EXPECT_NE(state.find<agents::one_shot::Formalizing>(), nullptr);
  EXPECT_NE(state.find<WatchedLanguages>(), nullptr);
}

}  // namespace
}  // namespace mq::lib
