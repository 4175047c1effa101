// Path fallbacks, percent-decoding and content types of the app:// scheme.
#include "shell/serve.h"

#include "shell/assets.h"
#include "util/text.h"

#include <array>
#include <cstdint>

namespace mq::shell {

using util::text::starts_with_ignoring_case;

namespace {

// Turns a request path into a body and a content type. serve_asset leads: resolve_asset decodes
// the path and tries its candidates in the table, decompress restores the bytes, and content_type
// looks at those bytes before it looks at the extension. Decoding runs in two passes, first the
// escapes and then the UTF-8 check. Nothing here keeps state between calls, and the content types
// are views of string literals, so they outlive the body they describe.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes there are invalid; then
// `invalid` is how many bytes the maximal invalid subpart spans (Unicode's "best practice").
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& invalid) {
  // `char` may be signed; without the cast a byte such as 0xC3 could compare as negative and pass
  // for ASCII.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  invalid = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Bounds of the second byte only; later bytes always span 80 to BF. E0 and F0 raise the lower
  // bound to shut out overlong forms, ED lowers the upper one to shut out surrogates, and F4 does
  // so to stop at U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;
  // C0 and C1 could only begin overlong forms, so they fall through to the last branch like a
  // stray continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // For E2 82 'x' the second byte passes and sets `invalid` to 2, then 'x' fails: the caller
  // replaces two bytes at once and keeps the 'x'.
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return 0;
    const std::uint8_t b = byte(i + k);
    const std::uint8_t lo = k == 1 ? low : 0x80;
    const std::uint8_t hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) return 0;
    invalid = k + 1;
  }
  return length;
}

// Cuts off the folders first, so "/v1.2/file" has no extension rather than "2/file".
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1);
}

// Returns an empty view when the bytes match nothing, which sends content_type on to the
// extension.
std::string_view sniff(std::string_view bytes) {
  struct Signature {
    std::string_view magic;
    std::string_view type;
  };
  // Signatures that contain a NUL carry an explicit length, because a view made from a bare
  // literal ends at the first NUL.
  static constexpr std::array signatures{
      Signature{"wOF2", "application/font-woff"},
      Signature{"wOFF", "application/font-woff"},
      Signature{"\x89PNG\r\n\x1a\n", "image/png"},
      Signature{"\xFF\xD8\xFF", "image/jpeg"},
      Signature{"GIF87a", "image/gif"},
      Signature{"GIF89a", "image/gif"},
      Signature{std::string_view("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
      Signature{std::string_view("\0asm", 4), "application/wasm"},
      Signature{"%PDF-", "application/pdf"},
  };
  for (const auto& signature : signatures) {
    if (bytes.starts_with(signature.magic)) return signature.type;
  }
  // Bytes 4 to 7 of a RIFF file hold its size, so they are skipped and the format name is read at
  // 8.
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
    return "image/webp";
  }
  // A byte order mark and blanks may precede the markup.
  std::size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\n' ||
                                  bytes[start] == '\r' || bytes[start] == '\t')) {
    ++start;
  }
  const auto head = bytes.substr(start);
  if (starts_with_ignoring_case(head, "<!doctype html") || starts_with_ignoring_case(head, "<html")) {
    return "text/html";
  }
  return {};
}

std::string_view by_extension(std::string_view extension) {
  struct Entry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array entries{
      Entry{"html", "text/html"},          Entry{"htm", "text/html"},
      Entry{"js", "text/javascript"},      Entry{"mjs", "text/javascript"},
      Entry{"css", "text/css"},            Entry{"json", "application/json"},
      Entry{"map", "application/json"},    Entry{"svg", "image/svg+xml"},
      Entry{"png", "image/png"},           Entry{"ico", "image/vnd.microsoft.icon"},
      Entry{"woff2", "application/font-woff"}, Entry{"woff", "application/font-woff"},
      Entry{"wasm", "application/wasm"},   Entry{"txt", "text/plain"},
  };
  // The comparison is exact: "PNG" does not match "png" and ends as application/octet-stream.
  for (const auto& entry : entries) {
    if (entry.extension == extension) return entry.type;
  }
  return "application/octet-stream";
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. In "a%4" the '%' is at 1 and 1 + 2 is not below 3, so
    // it is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        raw += static_cast<char>(high * 16 + low);
        // Steps over the digits, so decoded text is not decoded again: "%2520" gives "%20".
        i += 2;
        continue;
      }
    }
    raw += text[i];
  }
  // The check needs the whole decoded text, since one character can span several escapes, as in
  // "%C3%A9".
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    std::size_t invalid = 1;
    const std::size_t length = utf8_sequence(raw, i, invalid);
    if (length == 0) {
      out += replacement;
      // `invalid` is at least 1, so the loop moves on even over bad bytes.
      i += invalid;
      continue;
    }
    out.append(raw, i, length);
    i += length;
  }
  return out;
}

const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table,
                                   std::string_view request_path) {
  std::string path = percent_decode(request_path);
  if (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  const std::string absolute = "/" + path;
  // "/docs" is tried as "/docs", "/docs.html" and "/docs/index.html". The names are only compared
  // with the table, so ".." has no special meaning.
  for (const std::string& candidate : {absolute, absolute + ".html", absolute + "/index.html"}) {
    if (const auto* asset = find_asset(table, candidate)) return asset;
  }
  return find_asset(table, "/index.html");
}

std::string_view content_type(std::string_view path, std::string_view bytes) {
  const auto sniffed = sniff(bytes);
  if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  return by_extension(extension_of(path));
}

std::expected<ServedAsset, std::string> serve_asset(std::span<const EmbeddedAsset> table,
                                                    std::string_view request_path) {
  const auto* asset = resolve_asset(table, request_path);
  if (asset == nullptr) return std::unexpected(std::string("the web build has no index.html"));
  auto body = decompress(*asset);
  if (!body) return std::unexpected(body.error());
  // Uses the path of the asset found, not the requested one, so a deep link answered by the page
  // is typed as HTML. It must come before the body is moved out.
  const auto type = content_type(asset->path, *body);
  return ServedAsset{.body = std::move(*body), .content_type = type};
}

}  // namespace mq::shell
