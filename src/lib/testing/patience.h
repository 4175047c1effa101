// How long test support waits for something that is on its way.
#pragma once

#include <chrono>

namespace mq::lib::testing {

// An answer, an event, a child's start-up or a run's end: generous on purpose, since a busy CI
// machine stretches every step many times over, and a test that passes never waits it out.
inline constexpr std::chrono::seconds kPatience{120};

}  // namespace mq::lib::testing
