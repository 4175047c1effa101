// Tests of the catalog reload's warnings and event.
#include "catalog/reload.h"

#include <gtest/gtest.h>

namespace mq::catalog {
namespace {

// Feeds announce_reload made-up reload results and compares three outputs: the text on stderr, the
// events passed to the emitter and the size of the answer. Each case states its exact warnings and
// events, so an extra line or event fails it just as a missing one does.
TEST(CatalogReload, WarnsForEachBrokenFileAndAnnouncesOnlyChanges) {
  struct Case {
    std::string_view name;
    Reloaded reloaded;
    std::optional<std::string> emit_failure;
    std::string warnings;
    std::vector<std::string> events;
  };
  // In the third case the newline, the escape byte, U+2028 and U+202E come out spelled as escapes,
  // so the warning stays one log line.
  const Case cases[] = {
      {"nothing changed", {{{{"id", "a"}}}, {}, {}}, std::nullopt, "", {}},
      {"changes and a broken file",
       {{{{"id", "a"}}}, {"a", "gone"}, {Broken{"bad", "/q/threads/bad.json", "expected value"}}},
       std::nullopt,
       "[catalog] 'bad' could not be read: expected value\n",
       {R"(catalog_changed {"threadIds":["a","gone"]})"}},
      {"a file name that would start a line of its own",
       {{}, {}, {Broken{"x\n[chain] FORGED: \x1b[2K\u2028\u202Eok", "/q/threads/x.json", "expected value"}}},
       std::nullopt,
       "[catalog] 'x\\n[chain] FORGED: \\u{1b}[2K\\u{2028}\\u{202e}ok' could not be read: expected value\n",
       {}},
      {"emission fails", {{}, {"gone"}, {}}, "window closed",
       "[ipc] catalog_changed could not be emitted: window closed\n",
       {R"(catalog_changed {"threadIds":["gone"]})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> events;
    // Records the event before giving back the case's failure, so a failed emission is still
    // listed among the events.
    const Emit emit = [&](std::string_view event, nlohmann::ordered_json payload) {
      events.push_back(std::string(event) + " " + payload.dump());
      return c.emit_failure;
    };
    ::testing::internal::CaptureStderr();
    const auto answer = announce_reload(c.reloaded, emit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warnings);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(answer.size(), c.reloaded.threads.size());
  }
}

}  // namespace
}  // namespace mq::catalog
