// Tests of the navigation policy.
#include "shell/navigation.h"

#include <gtest/gtest.h>

namespace mq::shell {
namespace {

// Feeds decide_navigation a table of URI and cause pairs and compares each verdict, so a new rule
// of the policy needs only a new row.
TEST(Navigation, OnlyOurPagesLoadAndClickedWebLinksGoToTheBrowser) {
  using enum NavigationDecision;
  struct Case {
    std::string_view uri;
    NavigationCause cause;
    NavigationDecision expected;
  };
  const Case cases[] = {
      {"app://localhost/index.html", NavigationCause::other, allow},
      {"app://localhost", NavigationCause::other, allow},
      {"APP://LOCALHOST/x", NavigationCause::other, allow},
      {"app://localhost#top", NavigationCause::user_click, allow},
      {"app://localhost.example.com/", NavigationCause::other, refuse},
      {"app://other/index.html", NavigationCause::other, refuse},
      {"https://example.com", NavigationCause::other, refuse},
      {"https://example.com", NavigationCause::user_click, open_externally},
      {"HTTP://example.com/a", NavigationCause::user_click, open_externally},
      {"file:///etc/passwd", NavigationCause::user_click, refuse},
      {"javascript:alert(1)", NavigationCause::user_click, refuse},
      {"data:text/html,hi", NavigationCause::other, refuse},
      {"about:blank", NavigationCause::other, refuse},
      {"", NavigationCause::other, refuse},
  };
  for (const auto& c : cases) {
    // Puts the URI into a failure message; EXPECT_EQ then lets the remaining rows run.
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(decide_navigation(c.uri, c.cause), c.expected);
  }
}

}  // namespace
}  // namespace mq::shell
