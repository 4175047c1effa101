// What the app:// scheme answers for a request path: the path fallbacks, the content type and
// the policy header. Pure functions, no GTK; the GTK side only copies the result into a response.
#pragma once

#include "shell/embedded_assets.h"

#include <expected>
#include <string>
#include <string_view>

namespace mq::shell {

// Decodes %XX escapes; a '%' not followed by two hex digits stays as it is. Bytes that do not
// form valid UTF-8 after decoding are replaced by U+FFFD, one per maximal invalid subpart.
[[nodiscard]] std::string percent_decode(std::string_view text);

// The table entry that answers `request_path` (the URI path, still percent-encoded): the decoded
// path without its leading '/', "" meaning "index.html"; looked up as is, then with ".html", then
// with "/index.html", and finally "index.html" itself. nullptr only when the table has no page.
[[nodiscard]] const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table,
                                                 std::string_view request_path);

// The content type of `bytes` served under `path`: the bytes' own signature first, then, when
// that says nothing or only "text/plain", the path's extension.
[[nodiscard]] std::string_view content_type(std::string_view path, std::string_view bytes);

struct ServedAsset {
  std::string body;
  std::string_view content_type;
};

// Resolves and decompresses; fails only on a broken table (see decompress()).
[[nodiscard]] std::expected<ServedAsset, std::string> serve_asset(
    std::span<const EmbeddedAsset> table, std::string_view request_path);

}  // namespace mq::shell
