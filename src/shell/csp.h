// The content security policy sent with every app:// response.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace mq::shell {

// The policy header text: only the program's own origin for everything, images also from data:
// addresses, no plug-ins, no <base>, no form posts, never framed. `extra_sources` is the web
// build's csp.json ({"script-src": ["'sha256-…'"], "style-src": [...]}), whose sources are added
// to their directive (the hashes of the page's inline splash pieces). Fails when that text is not
// an object of string lists, or when a source could break out of its directive.
[[nodiscard]] std::expected<std::string, std::string> content_security_policy(
    std::string_view extra_sources);

}  // namespace mq::shell
