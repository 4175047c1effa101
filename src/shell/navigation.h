// Where the view may go: only the program's own pages; web links leave for the user's browser.
#pragma once

#include <string_view>

namespace mq::shell {

inline constexpr std::string_view app_origin = "app://localhost";
inline constexpr std::string_view start_uri = "app://localhost/index.html";

enum class NavigationDecision { allow, open_externally, refuse };
enum class NavigationCause { user_click, other };

// For a navigation of the view (any frame) to `uri`. An http(s) link that the user clicked is
// opened in the browser and not followed; anything else off app://localhost is refused.
[[nodiscard]] NavigationDecision decide_navigation(std::string_view uri, NavigationCause cause);

// True when `uri` is a page of the program (app://localhost/…).
[[nodiscard]] bool is_app_uri(std::string_view uri);

}  // namespace mq::shell
