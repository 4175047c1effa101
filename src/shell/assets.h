// Reading the embedded assets: lookup by path and brotli decompression. No GTK here.
#pragma once

#include "shell/embedded_assets.h"

#include <expected>
#include <string>
#include <string_view>

namespace mq::shell {

// The entry whose path is exactly `path`, or nullptr. `table` must be sorted by path.
[[nodiscard]] const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table,
                                              std::string_view path);

// The decompressed bytes of `asset`. Fails (with a reason) only when the stored bytes are not a
// complete brotli stream of the recorded size, which would be a broken build.
[[nodiscard]] std::expected<std::string, std::string> decompress(const EmbeddedAsset& asset);

}  // namespace mq::shell
