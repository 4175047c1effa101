// Tests of the app:// answers: path fallbacks, percent-decoding and content types.
#include "shell/serve.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace mq::shell {
namespace {

// A small asset table built the way the build builds the real one.
class Table {
 public:
  // Compresses each file with Brotli and keeps path, packed bytes and original size side by side
  // under one index, then builds the entries from them in a second loop.
  Table(std::initializer_list<std::pair<std::string, std::string>> list) {
    std::vector<std::pair<std::string, std::string>> files(list);
    // Orders the files by path, so a list may be written in any order: "/caf\xC3\xA9.txt" stands
    // last in the shared table below but lands before "/docs/index.html".
    std::sort(files.begin(), files.end());
    for (const auto& [path, bytes] : files) {
      std::string packed(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
      // Goes in as the room available and comes out as the bytes written; the resize below cuts
      // the buffer to that.
      std::size_t size = packed.size();
      // A constructor cannot use the ASSERT macros, which return from the function, so this is an
      // EXPECT.
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                        bytes.size(),
                                        reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                        reinterpret_cast<uint8_t*>(packed.data())));
      packed.resize(size);
      m_paths.push_back(path);
      m_packed.push_back(std::move(packed));
      m_sizes.push_back(bytes.size());
    }
    // The entries hold raw pointers into the strings of m_packed, so those strings must not change
    // or move from here on.
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
      m_entries.push_back({m_paths[i],
                           {reinterpret_cast<const unsigned char*>(m_packed[i].data()),
                            m_packed[i].size()},
                           m_sizes[i]});
    }
  }
  std::span<const EmbeddedAsset> entries() const { return m_entries; }

 private:
  // Own the bytes that m_entries points to. A deque leaves its elements in place when it grows,
  // which matters for short strings that store their characters inside the object. A copied Table
  // would still point into the strings of the first one.
  std::deque<std::string> m_paths, m_packed;
  std::vector<std::size_t> m_sizes;
  std::vector<EmbeddedAsset> m_entries;
};

const std::string page = "<!doctype html><html><body>page</body></html>";
// The explicit length of 8 keeps the NUL bytes; without it the header would end after "wOF2". The
// whole body is 108 bytes.
const std::string woff2 = std::string("wOF2\0\1\0\0", 8) + std::string(100, 'x');

// Shared by the tests below and only read. It is built at program start from `page` and `woff2`,
// so both must be defined above it.
const Table table{
    {"/about.html", "<!doctype html>about"},
    {"/assets/index-ab12CD34.js", "export const x = 1;\n"},
    {"/assets/index-ab12CD34.css", "body{margin:0}"},
    {"/assets/mono-400.woff2", woff2},
    {"/docs/index.html", "<!doctype html>docs"},
    {"/index.html", page},
    {"/notes", "plain notes"},
    {"/caf\xC3\xA9.txt", "coffee"},
};

TEST(ServeAsset, FindsTheEntryThroughTheFallbacks) {
  struct Case {
    std::string_view name;
    std::string_view request;
    std::string_view served_path;
  };
  // Each row reaches its asset by a different step of resolve_asset. "/assets/../notes" shows that
  // the path is matched literally: no entry has that name, so the page answers and not "/notes".
  const Case cases[] = {
      {"root", "/", "/index.html"},
      {"empty", "", "/index.html"},
      {"exact", "/assets/index-ab12CD34.js", "/assets/index-ab12CD34.js"},
      {"without leading slash", "assets/index-ab12CD34.css", "/assets/index-ab12CD34.css"},
      {".html appended", "/about", "/about.html"},
      {"/index.html appended", "/docs", "/docs/index.html"},
      {"deep link falls back to the page", "/threads/42/files", "/index.html"},
      {"file without extension", "/notes", "/notes"},
      {"percent escapes", "/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},
      {"escaped slash", "/assets%2Findex-ab12CD34.js", "/assets/index-ab12CD34.js"},
      {"dot segments are not resolved", "/assets/../notes", "/index.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* asset = resolve_asset(table.entries(), c.request);
    // Stops the test here on null, as the next line reads through the pointer.
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->path, c.served_path);
  }
}

TEST(ServeAsset, AnswersDecompressedBytesWithTheirType) {
  struct Case {
    std::string_view request;
    std::string_view body;
    std::string_view type;
  };
  // The type belongs to the asset served: "/deep/link" is HTML because the page answers it.
  // "/notes" has neither a known signature nor an extension, so it gets the general binary type
  // although its content is text.
  const Case cases[] = {
      {"/", page, "text/html"},
      {"/deep/link", page, "text/html"},
      {"/assets/index-ab12CD34.js", "export const x = 1;\n", "text/javascript"},
      {"/assets/index-ab12CD34.css", "body{margin:0}", "text/css"},
      {"/assets/mono-400.woff2", woff2, "application/font-woff"},
      {"/notes", "plain notes", "application/octet-stream"},
      {"/caf%C3%A9.txt", "coffee", "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const auto served = serve_asset(table.entries(), c.request);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->body, c.body);
    EXPECT_EQ(served->content_type, c.type);
  }
}

// Without an index.html the last fallback finds nothing and "/missing" fails, while "/a.js"
// matches at the first try and needs no page.
TEST(ServeAsset, FailsOnlyWithoutAPage) {
  const Table no_page{{"/a.js", "1"}};
  EXPECT_FALSE(serve_asset(no_page.entries(), "/missing"));
  EXPECT_TRUE(serve_asset(no_page.entries(), "/a.js"));
}

TEST(ServeAsset, ReportsAStoredStreamThatIsBroken) {
  const unsigned char garbage[] = {1, 2, 3, 4};
  // Four bytes that are no Brotli stream, with a claimed size of 10. The lookup succeeds, so the
  // failure has to come from decompress.
  const EmbeddedAsset broken[] = {{"/index.html", garbage, 10}};
  const auto served = serve_asset(broken, "/");
  ASSERT_FALSE(served);
  // Checks only that the message names the asset, which leaves its wording free.
  EXPECT_NE(served.error().find("/index.html"), std::string::npos);
}

TEST(PercentDecode, DecodesAndReplacesInvalidUtf8) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::string_view output;
  };
  // The replacement counts follow the maximal invalid subparts. "%E2%82x" gives one mark, as E2 82
  // is a proper beginning. "%ED%A0%80" gives three: A0 is out of range after ED, so ED stands
  // alone, and A0 and 80 are stray continuation bytes.
  const Case cases[] = {
      {"plain", "/a/b.js", "/a/b.js"},
      {"space", "/a%20b", "/a b"},
      {"lower and upper hex", "%2f%2F", "//"},
      {"two-byte character", "%C3%A9", "\xC3\xA9"},
      {"four-byte character", "%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"lone percent", "100%", "100%"},
      {"short escape at the end", "a%4", "a%4"},
      {"not hex", "%zz", "%zz"},
      {"invalid byte", "%FF", "\xEF\xBF\xBD"},
      {"truncated sequence", "%E2%82x", "\xEF\xBF\xBDx"},
      {"overlong encoding", "%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"raw invalid byte", "a\xFFz", "a\xEF\xBF\xBDz"},
      {"nul", "%00", std::string_view("\0", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percent_decode(c.input), c.output);
  }
}

TEST(ContentType, SignatureFirstThenExtension) {
  struct Case {
    std::string_view name;
    std::string_view path;
    std::string_view bytes;
    std::string_view type;
  };
  // The first rows show the bytes winning over the name, even with a blank in front and capitals
  // in the doctype. The later ones have no signature and depend on the extension; the dot in
  // "/v1.2/file" belongs to the folder and does not count.
  const Case cases[] = {
      {"png named .js", "/x.js", "\x89PNG\r\n\x1a\nrest", "image/png"},
      {"woff2 without extension", "/font", "wOF2rest", "application/font-woff"},
      {"html by signature", "/page", " <!DOCTYPE HTML>", "text/html"},
      {"javascript", "/a.mjs", "export {}", "text/javascript"},
      {"json", "/a.json", "{}", "application/json"},
      {"svg", "/i.svg", "<svg/>", "image/svg+xml"},
      {"unknown", "/a.bin", "abc", "application/octet-stream"},
      {"dot in folder only", "/v1.2/file", "abc", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(content_type(c.path, c.bytes), c.type);
  }
}

}  // namespace
}  // namespace mq::shell
