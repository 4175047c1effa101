// The shared pieces of the transcript readers, as tables.
#include "session_bridge/formats.h"

#include <gtest/gtest.h>

#include <array>

#include "util/json_parse.h"

namespace mq::session_bridge::formats {
namespace {

// Pins the replacement rule. In the invalid byte case the slash and the bad byte each give a "-",
// hence the two in a row.
TEST(Formats, Slug) {
  struct Case {
    std::string_view root;
    std::string_view slug;
  };
  const Case cases[] = {
      {"/home/ana/repo", "-home-ana-repo"},
      {"/w/my_repo.v2", "-w-my-repo-v2"},
      {"/w/a b", "-w-a-b"},
      {"/w/Año", "-w-A-o"},            // one "-" per non-ASCII character, not per byte
      {"/w/\xff" "x", "-w--x"},        // invalid UTF-8 is one replaced character
  };
  for (const auto& c : cases) {
    // All rows share one expectation, so the trace tells which row failed.
    SCOPED_TRACE(c.root);
    EXPECT_EQ(claude_code_jsonl::slug(c.root), c.slug);
  }
}

// Separators are ignored only at the end, and either kind may stand on either side. Letter case, a
// longer name and a "." segment all keep two roots apart.
TEST(Formats, SameRoot) {
  struct Case {
    std::string_view cwd;
    std::string_view root;
    bool same;
  };
  const Case cases[] = {
      {"/w/repo", "/w/repo", true},
      {"/w/repo/", "/w/repo", true},
      {"/w/repo", "/w/repo//", true},
      {"/w/repo\\", "/w/repo", true},
      {"/w/Repo", "/w/repo", false},
      {"/w/repo2", "/w/repo", false},
      {"/w/./repo", "/w/repo", false},
  };
  for (const auto& c : cases) {
    // The views are turned into strings because string_view has no operator+ for joining them.
    SCOPED_TRACE(std::string(c.cwd) + " vs " + std::string(c.root));
    EXPECT_EQ(same_root(c.cwd, Path(std::string(c.root))), c.same);
  }
}

// The accepted rows cover each way a tag name may end: ">", a space, a line break and the end of
// the text. The rejected rows fail on the first letter, on the character after the name, or
// because text comes before the tag.
TEST(Formats, OpensWithTag) {
  struct Case {
    std::string_view text;
    bool tag;
  };
  const Case cases[] = {
      {"<command-name>/clear</command-name>", true},
      {"  \n<system_reminder>x", true},
      {"<a", true},
      {"<local-command-stdout >", true},
      {"<x1\r\n", true},
      {"<Command>", false},
      {"<a:b>", false},
      {"<1a>", false},
      {"< a>", false},
      {"<", false},
      {"hello <b>", false},
      {"<b/>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(opens_with_tag(c.text), c.tag);
  }
}

// The heading must match exactly, letter case included, and stand at the start. The
// "<environment_context>" row passes through the tag test instead.
TEST(Formats, Injected) {
  struct Case {
    std::string_view text;
    bool injected;
  };
  const Case cases[] = {
      {"# AGENTS.md instructions for /w/repo\n...", true},
      {"\n  # AGENTS.md instructions for", true},
      {"# AGENTS.md instructions fo", false},
      {"# agents.md instructions for x", false},
      {"<environment_context>", true},
      {"please fix # AGENTS.md instructions for", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(codex_rollout_jsonl::injected(c.text), c.injected);
  }
}

// Items that do not qualify leave no stray newline behind, and a list with none that do gives an
// empty string.
TEST(Formats, TextOf) {
  struct Case {
    std::string_view name;
    std::string_view items;
    std::string_view joined;
  };
  const Case cases[] = {
      {"texts joined", R"([{"type":"text","text":"a"},{"type":"text","text":"b"}])", "a\nb"},
      {"other kinds skipped", R"([{"type":"tool_use","text":"x"},{"type":"text","text":"a"}])", "a"},
      {"non-string text skipped", R"([{"type":"text","text":1},{"type":"text","text":"a"}])", "a"},
      {"non-objects skipped", R"(["text",{"type":"text","text":"a"}])", "a"},
      {"nothing", R"([{"type":"tool_result","content":"x"}])", ""},
      {"second kind", R"([{"type":"input_text","text":"a"},{"type":"output_text","text":"b"}])", "b"},
  };
  // "input_text" is left out on purpose, so the last row keeps only "b" and shows that the second
  // kind in the list is matched too.
  static constexpr std::array<std::string_view, 2> kinds{"text", "output_text"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = util::json::parse(c.items);
    // An assertion rather than an expectation, because the next line dereferences the parsed
    // value.
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(text_of(*parsed->root().if_array(), kinds), c.joined);
  }
}

}  // namespace
}  // namespace mq::session_bridge::formats
