// Lookup and decompression of the embedded web assets.
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace mq::shell {

// A binary search by byte order, so an entry out of place in the table can be missed.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  const auto it = std::lower_bound(
      table.begin(), table.end(), path,
      [](const EmbeddedAsset& asset, std::string_view wanted) { return asset.path < wanted; });
  // `lower_bound` gives the first path not less than the wanted one, which may be a different path
  // or the end.
  if (it == table.end() || it->path != path) return nullptr;
  return &*it;
}

std::expected<std::string, std::string> decompress(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  // Holds the buffer's capacity going in and the number of bytes written coming out.
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(
      asset.compressed.size(), asset.compressed.data(), &decoded,
      reinterpret_cast<uint8_t*>(out.data()));
  // A valid stream shorter than recorded still decodes successfully, so the count is compared too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return std::unexpected("the stored bytes of " + std::string(asset.path) +
                           " are not a valid brotli stream of " + std::to_string(asset.size) +
                           " bytes");
  }
  return out;
}

}  // namespace mq::shell
