// Tests of the content security policy header.
#include "shell/csp.h"

#include <gtest/gtest.h>

namespace mq::shell {
namespace {

// Checks the policy header as text: in full for the fixed directives, by fragments once extra
// sources are added, and by refusal for input that is malformed or could alter the header's
// structure.
TEST(ContentSecurityPolicy, StrictWithoutExtraSources) {
  const auto policy = content_security_policy("{}");
  ASSERT_TRUE(policy) << policy.error();
  EXPECT_EQ(*policy,
            "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
            "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; "
            "form-action 'none'; frame-ancestors 'none'");
}

TEST(ContentSecurityPolicy, AddsTheBuildsHashesToTheirDirectives) {
  // The first two names extend existing directives, while worker-src is new and so starts from
  // 'self' at the very end.
  const auto policy = content_security_policy(
      R"({"script-src": ["'sha256-AAA='"], "style-src": ["'sha256-BBB='", "'sha256-CCC='"],
          "worker-src": ["blob:"]})");
  ASSERT_TRUE(policy) << policy.error();
  // The closing semicolon in the search text shows that nothing else follows the hash in that
  // directive.
  EXPECT_NE(policy->find("script-src 'self' 'sha256-AAA=';"), std::string::npos);
  EXPECT_NE(policy->find("style-src 'self' 'sha256-BBB=' 'sha256-CCC=';"), std::string::npos);
  EXPECT_TRUE(policy->ends_with("; worker-src 'self' blob:"));
  EXPECT_EQ(policy->find("unsafe"), std::string::npos);
}

TEST(ContentSecurityPolicy, RefusesSourcesThatCouldEscapeTheirDirective) {
  // Covers wrong JSON shapes, then sources with a separator, space, line break or no text, then
  // bad names. The last two have empty lists, so only the name check can refuse them.
  const std::string_view bad[] = {
      "",
      "[]",
      R"({"script-src": "'sha256-A='"})",
      R"({"script-src": [1]})",
      R"({"script-src": ["'self'; script-src *"]})",
      R"({"script-src": ["a b"]})",
      R"({"script-src": ["a\r\nX-Evil: 1"]})",
      R"({"script-src": [""]})",
      R"({"Script-Src": []})",
      R"({"script-src; x": []})",
  };
  for (const auto text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(content_security_policy(text));
  }
}

}  // namespace
}  // namespace mq::shell
