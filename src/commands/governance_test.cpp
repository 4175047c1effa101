// Black-box tests of the governance commands through the dispatcher, against the engine stand-in.
#include "governance/testing/standin.h"
#include "lib/testing/headless_app.h"

#include <gtest/gtest.h>

namespace mq::commands {
namespace {

using governance::testing::EngineStandIn;

std::string answer(lib::testing::HeadlessApp& app, std::string_view name, std::string_view arguments = "{}") {
  auto answered = app.dispatch(name, arguments);
  return (answered.resolved ? "ok " : "err ") + answered.json;
}

TEST(EngineStatusCommand, AnswersWithAndWithoutEngine) {
  lib::testing::HeadlessApp app;
  {
    EngineStandIn absent(EngineStandIn::Presence::absent);
    EXPECT_EQ(answer(app, "engine_status"),
              R"(ok {"available":false,"version":null,"minimum":"0.3.0","testAvailable":false,"testMinimum":"0.14.0"})");
  }
  EngineStandIn engine;
  EXPECT_EQ(answer(app, "engine_status"),
            R"(ok {"available":true,"version":"0.25.0","minimum":"0.3.0","testAvailable":true,"testMinimum":"0.14.0"})");
}

}  // namespace
}  // namespace mq::commands
