// Navigation policy of the view.
#include "shell/navigation.h"

#include "util/text.h"

namespace mq::shell {

using util::text::starts_with_ignoring_case;

bool is_app_uri(std::string_view uri) {
  if (!starts_with_ignoring_case(uri, app_origin)) return false;
  // The host must end right there: "app://localhost.evil/" is another host.
  const auto rest = uri.substr(app_origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

NavigationDecision decide_navigation(std::string_view uri, NavigationCause cause) {
  if (is_app_uri(uri)) return NavigationDecision::allow;
  const bool web = starts_with_ignoring_case(uri, "https://") ||
                   starts_with_ignoring_case(uri, "http://");
  if (web && cause == NavigationCause::user_click) return NavigationDecision::open_externally;
  return NavigationDecision::refuse;
}

}  // namespace mq::shell
