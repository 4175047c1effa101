#include "worker/registration.h"

#include <gtest/gtest.h>

#include <deque>

#include "git/test_repo.h"
#include "worker/testing/coordination_server.h"

namespace mq::worker::ombrisk_client {
namespace {

using mq::git::testing::TempDir;
using testing::CoordinationServer;
using testing::header_of;

// The tables are built around these values: a version in force with hash h2 counts as unchanged,
// while one with commit c0ffee and another hash ends in a conflict.
const SpecToRegister spec{.id = "SPEC-GLOBAL-002", .commit = "c0ffee", .body_hash = "h2", .criteria = {{"CA-1", "t\u00e9"}}};

std::string shown(const std::expected<Registration, CoreError>& got) {
  if (!got) return got.error().to_string();
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        // One branch survives for each alternative. A new alternative without a branch would let
        // the lambda run off its end without returning a string.
        if constexpr (std::is_same_v<T, Registered>) return "registered " + std::to_string(value.number);
        if constexpr (std::is_same_v<T, Unchanged>) return "unchanged";
        if constexpr (std::is_same_v<T, NotOnServer>) return "not on server";
        if constexpr (std::is_same_v<T, Conflict>) return "conflict " + std::to_string(value.version);
      },
      *got);
}

TEST(Registration, AgainstTheServer) {
  struct Case {
    std::string name;
    nlohmann::json specifications;
    // Both stay empty when the case sets no fault.
    std::string route, mode;
    // Matched as a prefix, so the parser's own words after "did not parse: " may vary.
    std::string expected;
    std::vector<std::string> paths;  // every request, in order
  };
  const nlohmann::json first = {{"id", "s1"}, {"title", "SPEC-GLOBAL-001"}};
  const auto second = [](nlohmann::json versions) {
    return nlohmann::json{{"id", "s2"}, {"title", "SPEC-GLOBAL-002"}, {"versions", std::move(versions)}};
  };
  const std::string list = "/specifications?limit=100";
  const std::string list2 = "/specifications?limit=100&cursor=p1";
  const std::string current = "/specifications/s2/versions/current";
  const std::string post = "/specifications/s2/versions";
  // Its number is 4, yet the "changed" case expects 2, so a client that added one to the version
  // in force would fail.
  const nlohmann::json older = {{"number", 4}, {"bodyHash", "h1"}, {"commit", "old"}};
  const std::vector<Case> cases = {
      {"second page, no version yet", {first, second(nlohmann::json::array())}, "", "", "registered 1", {list, list2, current, post}},
      {"changed", {first, second({older})}, "", "", "registered 2", {list, list2, current, post}},
      {"unchanged", {first, second({{{"number", 1}, {"bodyHash", "h2"}, {"commit", "x"}}})}, "", "", "unchanged", {list, list2, current}},
      {"not listed", {first}, "", "", "not on server", {list}},
      {"looping cursor", {first, first, second({})}, "list", "loopCursor", "not on server",
       {list, "/specifications?limit=100&cursor=p0"}},
      {"conflict for this commit", {second({{{"number", 3}, {"bodyHash", "h9"}, {"commit", "c0ffee"}}})}, "", "", "conflict 3",
       {list, current, post}},
      {"post refused", {second({})}, "post", "422", "io error: the server refused to register 'SPEC-GLOBAL-002' with 422",
       {list, current, post}},
      {"listing refused", {second({})}, "list", "500", "io error: the server answered 500 when asked for its specifications", {list}},
      {"listing not JSON", {second({})}, "list", "nonjson", "io error: the listing did not parse: ", {list}},
      {"version in force refused", {second({})}, "current", "503",
       "io error: the server answered 503 when asked for the version in force", {list, current}},
      {"version in force not JSON", {second({})}, "current", "nonjson", "io error: the version did not parse: ", {list, current}},
      {"registration not JSON", {second({})}, "post", "nonjson", "io error: the registration did not parse: ", {list, current, post}},
  };
  // Declared before the server, so it is destroyed after it and the log's folder outlasts the
  // process writing there.
  TempDir dir;
  CoordinationServer server(dir.path(), nlohmann::json::object());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With one specification per page, a target in second place is found only by following the
    // cursor. The reset comes before the fault, and it empties the log so that the paths below
    // belong to this case alone.
    server.reset({{"tokens", {"client"}}, {"pageSize", 1}, {"specifications", c.specifications}});
    // The looping cursor has to last two requests: the first page gives p0, the page at p0 gives
    // p0 again, and the client stops there without reaching the third entry, which would have
    // matched.
    if (!c.route.empty()) server.fault(c.route, c.mode, c.mode == "loopCursor" ? 2 : 1);
    Client client(std::make_shared<Http>(server.url(), "client"));
    const auto got = shown(client.register_spec(spec));
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
    std::vector<std::string> paths;
    for (const auto& request : server.requests()) {
      paths.push_back(request["path"]);
      EXPECT_EQ(header_of(request, "Authorization"), "Bearer client");
      // header_of answers an empty string for a header that was not sent.
      EXPECT_EQ(header_of(request, "Idempotency-Key"), "");
      if (request["method"] == "GET") {
        EXPECT_EQ(request["body"], nullptr);
      } else {
        // Compared as text, so the key order and the unescaped é are part of the check.
        EXPECT_EQ(request["body"], "{\"bodyHash\":\"h2\",\"commit\":\"c0ffee\",\"criteria\":[{\"id\":\"CA-1\",\"text\":\"t\u00e9\"}]}");
      }
    }
    EXPECT_EQ(paths, c.paths);
  }
}

// Answers scripted in order, for the shapes of answers the stand-in never gives.
struct Scripted final : ombrisk::Transport {
  std::deque<ombrisk::Answer> answers;
  std::vector<std::string> paths;
  std::expected<ombrisk::Answer, CoreError> send(const ombrisk::Request& request) override {
    paths.push_back(request.path);
    // A request beyond the script becomes an error no case expects, so a client that asks once too
    // often fails its case.
    if (answers.empty()) return std::unexpected(CoreError::from_io(std::string("no answer scripted")));
    auto next = answers.front();
    answers.pop_front();
    return next;
  }
};

TEST(Registration, AnswerShapes) {
  struct Case {
    std::string name;
    std::vector<ombrisk::Answer> answers;
    std::string expected;
  };
  // The numeric title must be passed over without an error, and of the two entries with the wanted
  // title the first, s2, must win.
  const ombrisk::Answer listed{200, R"({"items":[{"id":"x","title":1},{"id":"s2","title":"SPEC-GLOBAL-002"},{"id":"s3","title":"SPEC-GLOBAL-002"}]})"};
  // A 404 for the version in force means there is none yet, so the client goes on to the POST.
  const ombrisk::Answer none{404, ""};
  // A missing or negative number is reported as 0. The cases with one answer also prove that
  // nothing more is requested after a refused cursor or id.
  const std::vector<Case> cases = {
      {"number nested under version", {listed, none, {201, R"({"version":{"number":7}})"}}, "registered 7"},
      {"no number at all", {listed, none, {200, R"({"number":-1})"}}, "registered 0"},
      {"conflict without JSON", {listed, none, {409, "busy"}}, "conflict 0"},
      {"null cursor", {{200, R"({"items":[],"nextCursor":null})"}}, "not on server"},
      {"cursor of another type", {{200, R"({"items":[],"nextCursor":5})"}}, "not on server"},
      {"cursor with a space", {{200, R"({"items":[],"nextCursor":"a b"})"}}, "io error: the server's listing cursor"},
      {"cursor with a line feed", {{200, "{\"items\":[],\"nextCursor\":\"a\\nb\"}"}}, "io error: the server's listing cursor"},
      {"cursor with a hash", {{200, R"({"items":[],"nextCursor":"a#b"})"}}, "io error: the server's listing cursor"},
      {"server id that alters the path", {{200, R"({"items":[{"id":"../x?y","title":"SPEC-GLOBAL-002"}]})"}},
       "io error: the server names SPEC-GLOBAL-002 with an id"},
      {"server id missing", {{200, R"({"items":[{"title":"SPEC-GLOBAL-002"}]})"}}, "io error: the server names SPEC-GLOBAL-002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = std::make_shared<Scripted>();
    transport->answers.assign(c.answers.begin(), c.answers.end());
    const auto got = shown(Client(transport).register_spec(spec));
    EXPECT_TRUE(got.starts_with(c.expected)) << got;
    // Only the scripts with several answers get past the listing, and their second request shows
    // which id was chosen.
    if (c.answers.size() > 1) {
      EXPECT_EQ(transport->paths[1], "/specifications/s2/versions/current");
    }
  }
  // The cursor travels exactly as the server gave it.
  auto transport = std::make_shared<Scripted>();
  // Encoding this cursor again would turn %2F into %252F. The second page has no nextCursor, which
  // ends the listing.
  transport->answers = {{200, R"({"items":[],"nextCursor":"a%2Fb=="})"}, {200, R"({"items":[]})"}};
  EXPECT_EQ(shown(Client(transport).register_spec(spec)), "not on server");
  EXPECT_EQ(transport->paths.back(), "/specifications?limit=100&cursor=a%2Fb==");
}

TEST(Registration, NumberAt) {
  const auto value = nlohmann::json::parse(R"({"a":3,"b":-1,"c":1.5,"d":"4","e":null})");
  EXPECT_EQ(number_at(value, "a"), 3U);
  // "f" is not in the object at all; the others are present with a value that is no unsigned
  // integer.
  for (const char* key : {"b", "c", "d", "e", "f"}) EXPECT_EQ(number_at(value, key), std::nullopt) << key;
  EXPECT_EQ(number_at(nlohmann::json::array(), "a"), std::nullopt);
}

}  // namespace
}  // namespace mq::worker::ombrisk_client
