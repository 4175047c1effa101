// The web user interface compiled into the program: brotli-compressed files and the page's extra
// policy sources, generated at build time by cmake/embed_assets.cpp.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace mq::shell {

struct EmbeddedAsset {
  std::string_view path;                     // absolute: "/index.html", "/assets/…"
  std::span<const unsigned char> compressed;  // brotli (RFC 7932)
  std::size_t size = 0;                       // size once decompressed
};

// Every asset, sorted by path (byte order). Always holds "/index.html".
[[nodiscard]] std::span<const EmbeddedAsset> embedded_assets();

// The web build's csp.json: {"script-src": [...], "style-src": [...]} with the hashes of the
// page's inline pieces; "{}" when the build has none.
[[nodiscard]] std::string_view embedded_policy_sources();

}  // namespace mq::shell
