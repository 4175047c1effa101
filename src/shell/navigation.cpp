// Navigation policy of the view.
#include "shell/navigation.h"

namespace mq::shell {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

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
