/*
 * Checks the canonical text and its SHA-256 fingerprint, the error texts for unaccepted statuses,
 * and the libcurl transport. The transport is tried first where no exchange can succeed, either
 * refused before sending or aimed at a port without a listener, and then against a local test
 * server that records the requests it receives. The server's faults are armed just before the
 * request they are meant for, and the recorded requests are checked afterwards by position, so the
 * order of the sends matters. The last case changes the process-wide exchange limit and has to put
 * it back.
 */
#include "worker/transport.h"

#include <gtest/gtest.h>

#include "git/test_repo.h"
#include "worker/testing/coordination_server.h"

namespace mq::worker::ombrisk {
namespace {

TEST(Fingerprint, CanonicalPairAndDigest) {
  EXPECT_EQ(canonical_pair("", {}), R"({"body":"","criteria":[]})");
  // The 25 bytes are 10 for the body member with its opening brace and comma removed to 9, then
  // the comma, 13 for the criteria member and the two braces.
  EXPECT_EQ(canonical_pair("", {}).size(), 25U);
  EXPECT_EQ(sha256_hex(canonical_pair("", {})).substr(0, 8), "9c6a30fc");
  // A digest is 64 hex digits, so position 56 starts its last eight.
  EXPECT_EQ(sha256_hex(canonical_pair("", {})).substr(56), "c2093d89");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(canonical_pair("\t\"é\x0b/\x7f", {{"C1", "a\nb"}}),
            "{\"body\":\"\\t\\\"é\\u000b/\x7f\",\"criteria\":[{\"id\":\"C1\",\"text\":\"a\\nb\"}]}");
  const auto one = ombrisk_client::fingerprint_of("b", {{"1", "x"}, {"2", "y"}});
  // The order of the criteria is part of the fingerprint; they are not sorted first.
  EXPECT_NE(one, ombrisk_client::fingerprint_of("b", {{"2", "y"}, {"1", "x"}}));
  EXPECT_EQ(one.size(), 64U);
  EXPECT_EQ(one.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Expect, StatusTexts) {
  EXPECT_TRUE(expect(201, {200, 201}));
  // The accepted statuses form a set, so 204 may stand before 200.
  EXPECT_TRUE(expect(204, {204, 200}));
  EXPECT_EQ(expect(409, {200}).error().to_string(), "io error: the server refused: the lease or the idempotency key is in conflict");
  // 500 has no text of its own and falls back to the number, unlike 401, 409 and 503.
  EXPECT_EQ(expect(500, {200}).error().to_string(), "io error: the server answered 500");
  EXPECT_EQ(expect(401, {200}).error().to_string(), "io error: the worker credential is not one the server accepts");
  EXPECT_EQ(expect(503, {200}).error().to_string(), "io error: the server cannot serve right now");
}

TEST(Transport, TheCredentialTravelsOnlyOverHttpsOrToThisMachine) {
  EXPECT_EQ(token_refusal("https://work.example.com"), std::nullopt);
  EXPECT_EQ(token_refusal("http://127.0.0.1:8080/"), std::nullopt);
  EXPECT_EQ(token_refusal("http://[::1]:80"), std::nullopt);
  EXPECT_EQ(token_refusal("http://LocalHost"), std::nullopt);
  EXPECT_NE(token_refusal("http://work.example.com"), std::nullopt);
  // The host starts like a loopback address but is a name, so it fails the numeric parse.
  EXPECT_NE(token_refusal("http://127.0.0.1.evil.example"), std::nullopt);
  EXPECT_NE(token_refusal("ftp://127.0.0.1"), std::nullopt);
  Http plain("http://work.example.com///", "t");
  EXPECT_EQ(plain.base(), "http://work.example.com");
  // The constructor accepts such a base; the refusal appears only at send.
  EXPECT_EQ(plain.send(Request{.method = "GET", .path = "/x"}).error().kind(), "ioError");
  // The address has to be a permitted one here, or token_refusal would answer before the line
  // break is looked at.
  Http broken("http://127.0.0.1:1", "t\nX-Evil: 1");
  EXPECT_NE(broken.send(Request{.method = "GET", .path = "/x"}).error().to_string().find("line break"), std::string::npos);
  // Nothing listens there: a failure to exchange, not a status, and no secret in the text.
  Http refused("http://127.0.0.1:1", "secret-token");
  auto failed = refused.send(Request{.method = "POST", .path = "/claims", .body = "{}"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), "ioError");
  EXPECT_EQ(failed.error().to_string().find("secret-token"), std::string::npos);
  EXPECT_EQ(failed.error().to_string().find("/claims"), std::string::npos);
}

TEST(Transport, AgainstALiveServer) {
  mq::git::testing::TempDir dir;
  testing::CoordinationServer server(dir.path(), {{"tokens", {"tok"}}, {"slowSeconds", 2}});
  // The extra slashes must be stripped for the recorded path to be "/nowhere".
  Http http(server.url() + "//", "tok");
  // Every status is an answer; a GET carries no body and no Content-Type even when one is set.
  auto got = http.send(Request{.method = "GET", .path = "/nowhere", .body = "{}"});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 404);
  EXPECT_EQ(got->text, R"({"error": "no such route"})");
  auto posted = http.send(Request{.method = "POST", .path = "/claims/c/release", .idempotency_key = "k"});
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 204);
  server.fault("claim", "huge");
  auto huge = http.send(Request{.method = "POST", .path = "/workers/w/claims", .body = "{}"});
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 200);
  // The text is dropped while the status 200 survives.
  EXPECT_EQ(huge->text, "");
  server.fault("register", "500");
  auto failed = http.send(Request{.method = "PUT", .path = "/workers/w", .body = "{}"});
  // A 500 is still a completed exchange, so send succeeds.
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);

  const auto requests = server.requests();
  // Entries 0 to 3 are the GET, the release, the claim and the PUT, in the order they were sent.
  ASSERT_EQ(requests.size(), 4U);
  EXPECT_EQ(requests[0]["path"], "/nowhere");
  EXPECT_EQ(requests[0]["body"], nullptr);
  EXPECT_EQ(testing::header_of(requests[0], "Content-Type"), "");
  EXPECT_EQ(testing::header_of(requests[1], "Content-Type"), "");
  EXPECT_EQ(testing::header_of(requests[1], "Idempotency-Key"), "k");
  // A POST without a body still states a length of zero.
  EXPECT_EQ(testing::header_of(requests[1], "Content-Length"), "0");
  EXPECT_EQ(testing::header_of(requests[3], "Content-Type"), "application/json");
  EXPECT_EQ(requests[3]["body"], "{}");
  for (const auto& request : requests) {
    EXPECT_EQ(testing::header_of(request, "Authorization"), "Bearer tok");
    EXPECT_EQ(testing::header_of(request, "Expect"), "");
  }

  // A server slower than the limit: a failure to exchange that names neither path nor credential.
  const auto saved = exchange_limit();
  // 300 ms is well below the two seconds given to the server as slowSeconds.
  exchange_limit() = std::chrono::milliseconds(300);
  server.fault("renew", "slow");
  auto slow = http.send(Request{.method = "POST", .path = "/claims/secret-claim/renew"});
  // Restored before the assertion, which leaves the test when it fails and would otherwise pass
  // the short limit on to later tests.
  exchange_limit() = saved;
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind(), "ioError");
  EXPECT_EQ(slow.error().to_string().find("secret-claim"), std::string::npos);
  EXPECT_EQ(slow.error().to_string().find("tok"), std::string::npos);
}

}  // namespace
}  // namespace mq::worker::ombrisk
