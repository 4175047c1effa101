// Tests of the bridge's wire: the page's messages, answer envelopes and event scripts.
#include "shell/bridge_protocol.h"

#include <gtest/gtest.h>

namespace mq::shell {
namespace {

// Exercises the bridge's wire format from both ends: messages go in as raw JSON and come out as
// variant members, and envelopes and scripts are compared character by character. The parser is
// given this fixed token and the sample messages spell out the same digits, so a refusal in the
// negative cases can be traced to the one thing each sample gets wrong. The script and token
// generator are checked by properties, since a random token has no expected text.
constexpr std::string_view token = "0123456789abcdef0123456789abcdef";

TEST(PageMessage, ReadsEachKind) {
  const auto invoke = parse_page_message(
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"invoke","cmd":"git_status","args":"{\"root\":\"/r\",\"b\":1.0,\"b\":2}"})",
      token);
  // Stops the test on a refusal, because the std::get below needs a value to read from.
  ASSERT_TRUE(invoke) << invoke.error();
  const auto& request = std::get<InvokeMessage>(*invoke);
  EXPECT_EQ(request.command, "git_status");
  // Exactly as sent: the dispatcher's reader judges duplicates and number forms.
  EXPECT_EQ(request.arguments, R"({"root":"/r","b":1.0,"b":2})");

  // Leaving out args is allowed and must read the same as sending an empty object.
  const auto no_args = parse_page_message(
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"invoke","cmd":"x"})", token);
  ASSERT_TRUE(no_args);
  EXPECT_EQ(std::get<InvokeMessage>(*no_args).arguments, "{}");

  const auto listen = parse_page_message(
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"listen","event":"machine_load","id":7})",
      token);
  ASSERT_TRUE(listen);
  EXPECT_EQ(std::get<ListenMessage>(*listen).event, "machine_load");
  EXPECT_EQ(std::get<ListenMessage>(*listen).id, 7);

  const auto unlisten = parse_page_message(
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"unlisten","event":"e","id":7})", token);
  ASSERT_TRUE(unlisten);
  // Listen and unlisten have identical fields, so the variant member held is the only thing that
  // tells them apart.
  EXPECT_TRUE(std::holds_alternative<UnlistenMessage>(*unlisten));

  const auto ready =
      parse_page_message(R"({"t":"0123456789abcdef0123456789abcdef","kind":"ready"})", token);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(std::holds_alternative<ReadyMessage>(*ready));
}

TEST(PageMessage, RefusesMalformedOrForeignMessages) {
  // The first four samples fail as JSON or as an object, the next three on the token, and the rest
  // on the kind or on a field that kind needs. Those later ones carry the right token, as they
  // would otherwise be refused before reaching the check they are meant for.
  const std::string_view bad[] = {
      "",
      "not json",
      "[]",
      R"("text")",
      R"({"kind":"ready"})",
      R"({"t":"wrong","kind":"ready"})",
      R"({"t":1,"kind":"ready"})",
      R"({"t":"0123456789abcdef0123456789abcdef"})",
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"explode"})",
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"invoke"})",
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"invoke","cmd":5})",
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"invoke","cmd":"x","args":{}})",
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"listen","event":"e"})",
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"listen","event":"e","id":"1"})",
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"listen","event":"e","id":1.5})",
      R"({"t":"0123456789abcdef0123456789abcdef","kind":"unlisten","id":1})",
  };
  for (const auto text : bad) {
    // Adds the sample to a failure's output, since the loop shares one expectation.
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_page_message(text, token));
  }
}

TEST(Envelopes, CarryTheValueUnchanged) {
  EXPECT_EQ(resolved_envelope("null"), R"({"ok":true,"value":null})");
  // Key b stays ahead of a, which a sorting JSON object would have swapped.
  EXPECT_EQ(resolved_envelope(R"({"b":1,"a":[2]})"), R"({"ok":true,"value":{"b":1,"a":[2]}})");
  EXPECT_EQ(rejected_envelope("Command gti_status not found"),
            R"({"ok":false,"value":"Command gti_status not found"})");
  // The ordered type keeps kind before message, so the exact text below can be expected.
  nlohmann::ordered_json error{{"kind", "threadNotFound"}, {"message", "no \"x\""}};
  EXPECT_EQ(rejected_envelope(error),
            R"({"ok":false,"value":{"kind":"threadNotFound","message":"no \"x\""}})");
  // Invalid UTF-8 in a rejection must not stop the answer.
  EXPECT_EQ(rejected_envelope(std::string("bad \xFF byte")),
            "{\"ok\":false,\"value\":\"bad \xEF\xBF\xBD byte\"}");
}

TEST(EventScript, QuotesNameAndPayloadAsJson) {
  EXPECT_EQ(event_script("machine_load", {{"cpuPercent", 1.5}}),
            R"(window.__mqReceive&&window.__mqReceive("machine_load",{"cpuPercent":1.5}))");
  // The name tries to close the string and call a function; its quotes must come out as \" so that
  // it remains one argument. The payload's closing tag and its U+2028 (E2 80 A8) pass through
  // unescaped.
  EXPECT_EQ(event_script("x\");alert(1);(\"", "</script>\xE2\x80\xA8"),
            "window.__mqReceive&&window.__mqReceive(\"x\\\");alert(1);(\\\"\",\"</script>\xE2\x80\xA8\")");
}

TEST(BridgeScript, CarriesTheTokenAndDefinesTheBridge) {
  const auto script = bridge_script(token);
  // Looks for the token with its single quotes, which shows that it landed inside the script's
  // string literal and not just somewhere in the text.
  EXPECT_NE(script.find(std::string("'") + std::string(token) + "'"), std::string::npos);
  EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
  EXPECT_NE(script.find("'__mq'"), std::string::npos);
  EXPECT_NE(script.find("data-mq-drag-region"), std::string::npos);

  // Two calls in a row must differ, which a constant or a fixed seed would not achieve.
  const auto a = make_bridge_token(), b = make_bridge_token();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
}

TEST(WindowCommands, AreTheTitleBarsOperations) {
  struct Case {
    std::string_view name;
    std::optional<WindowCommand> command;
  };
  // Besides the six real names, the table holds near misses: a different capital, a trailing
  // space, an unknown window_ name and a command from elsewhere. They rule out prefix matching,
  // trimming and case folding.
  const Case cases[] = {
      {"window_minimize", WindowCommand::minimize},
      {"window_toggle_maximize", WindowCommand::toggle_maximize},
      {"window_close", WindowCommand::close},
      {"window_destroy", WindowCommand::destroy},
      {"window_is_maximized", WindowCommand::is_maximized},
      {"window_start_dragging", WindowCommand::start_dragging},
      {"window_set_title", std::nullopt},
      {"Window_minimize", std::nullopt},
      {"window_minimize ", std::nullopt},
      {"git_status", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares optionals, so an expected nullopt matches only an empty result.
    EXPECT_EQ(window_command(c.name), c.command);
  }
}

}  // namespace
}  // namespace mq::shell
