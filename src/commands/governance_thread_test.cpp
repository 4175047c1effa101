// Black-box tests of a thread's governance services through the dispatcher: the engine record.
#include "commands/governance_thread_fixture.h"

#include <gtest/gtest.h>

namespace mq::commands::testing {
namespace {

// Checks how the engine record of a thread is answered, by placing files in the temporary home and
// calling one command. It goes from no record, through a record whose thread is unknown and a
// complete one, to a damaged one, and expects null, an error, the record and an error.
TEST_F(GovernedHome, ThreadEngineAnswersOnlyForKnownThreads) {
  thread("t1");
  EXPECT_EQ(call("thread_engine", R"({"threadId":"t1"})"), "ok null");  // never spawned

  // A record file without a thread record is not answered for.
  write_file(m_home.path() / "ui-state" / "engines" / "gone.json", "{}");
  EXPECT_EQ(call("thread_engine", R"({"threadId":"gone"})"),
            R"(err {"data":{"0":"gone"},"kind":"threadNotFound","leftBehind":[],"message":"thread 'gone' was not found"})");

  const auto file = m_home.path() / "ui-state" / "engines" / "t1.json";
  write_file(file, R"({"threadId":"t1","resolvedAt":"2026-12-16T10:00:00Z","environment":{"profile":"p","pathSource":"profile"},)"
                   R"("outcome":"resolved","path":"/q","version":"0.25.0","note":1})");
  // The unknown key "note" is dropped, and the missing "searched" comes back as null.
  EXPECT_EQ(call("thread_engine", R"({"threadId":"t1"})"),
            R"(ok {"threadId":"t1","resolvedAt":"2026-12-16T10:00:00Z","environment":{"profile":"p","pathSource":"profile"},"outcome":"resolved","path":"/q","version":"0.25.0","searched":null})");

  // Cut off in the middle of a key, so parsing must fail. Only the start of the message and the
  // kind are compared, which leaves the parser's own wording free.
  write_file(file, R"({"threadId":"t1","resol)");
  const auto truncated = call("thread_engine", R"({"threadId":"t1"})");
  EXPECT_TRUE(truncated.starts_with(R"(err {"data":{"0":"the engine record at )" + file.string() + " could not be read: "))
      << truncated;
  EXPECT_NE(truncated.find(R"("kind":"ioError")"), std::string::npos);
}

}  // namespace
}  // namespace mq::commands::testing
