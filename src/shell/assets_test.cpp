// Tests of the asset table that the build compiled in, and of the context built from it.
#include "shell/assets.h"
#include "shell/context.h"
#include "shell/icon.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace mq::shell {
namespace {

TEST(EmbeddedAssets, EveryEntryDecompressesToItsRecordedSize) {
  const auto table = embedded_assets();
  ASSERT_FALSE(table.empty());
  for (const auto& asset : table) {
    SCOPED_TRACE(asset.path);
    EXPECT_TRUE(asset.path.starts_with('/'));
    EXPECT_NE(asset.path, "/csp.json");  // the hashes are not served
    const auto bytes = decompress(asset);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(bytes->size(), asset.size);
  }
  const auto page = decompress(*find_asset(table, "/index.html"));
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<html"), std::string::npos);
}

// The page loads parts of its script later, from assets/chunks/; a table without them would
// show the first screen and then blank panels.
TEST(EmbeddedAssets, EveryScriptThatAScriptLoadsIsEmbedded) {
  const auto table = embedded_assets();
  const std::regex chunk(R"(chunks/[A-Za-z0-9_-]+\.js)");
  for (const auto& asset : table) {
    if (!asset.path.ends_with(".js")) continue;
    const auto script = decompress(asset);
    ASSERT_TRUE(script) << script.error();
    for (std::sregex_iterator it(script->begin(), script->end(), chunk), end; it != end; ++it) {
      const std::string wanted = "/assets/" + it->str();
      EXPECT_NE(find_asset(table, wanted), nullptr) << asset.path << " loads " << wanted;
    }
  }
}

TEST(EmbeddedAssets, TheBuiltContextIsValid) {
  const auto context = build_app_context(embedded_assets(), embedded_policy_sources());
  ASSERT_TRUE(context) << context.error();
  EXPECT_TRUE(context->content_security_policy.starts_with("default-src 'self'"));
}

TEST(AppContext, RefusesATableWithoutPageOrOrder) {
  const unsigned char byte[] = {0};
  const EmbeddedAsset unsorted[] = {{"/index.html", byte, 0}, {"/a.js", byte, 0}};
  const EmbeddedAsset no_page[] = {{"/a.js", byte, 0}};
  const EmbeddedAsset good[] = {{"/a.js", byte, 0}, {"/index.html", byte, 0}};
  EXPECT_FALSE(build_app_context(unsorted, "{}"));
  EXPECT_FALSE(build_app_context(no_page, "{}"));
  EXPECT_FALSE(build_app_context(good, "not json"));
  EXPECT_TRUE(build_app_context(good, "{}"));
}

TEST(WindowIcon, IsOpaqueInsideAndTransparentInTheCorners) {
  const auto& pixels = window_icon();
  EXPECT_EQ(pixels.size(), 4096u);
  const auto alpha = [&](int x, int y) { return pixels[(y * icon_side + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 16), 0xff);
}

}  // namespace
}  // namespace mq::shell
