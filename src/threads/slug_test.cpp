// Tests of the slug of a name.
#include "threads/slug.h"

#include <gtest/gtest.h>

namespace mq::threads::slug {
namespace {

// The slug, or "error: " and the error's message.
std::string slug_of(std::string_view name) {
  auto slug = slugify(name);
  if (!slug) return "error: " + slug.error().to_string();
  return *slug;
}

// Success and failure both come back from slug_of as plain strings, so one table can hold expected
// slugs next to expected error messages.
TEST(Slug, SpellsNamesAsBranchAndFolderNames) {
  // 150 capitals must come back as exactly 100 small letters, which covers the cap and the
  // lower-casing together.
  const std::string letters(150, 'A');
  const std::string lower(100, 'a');
  // With " c" added, the hyphen and the letter would reach 101 characters, so the slug stays at 99
  // with no hyphen at its end.
  const std::string ninety_nine(99, 'b');
  struct Case {
    std::string name;
    std::string slug;
  };
  const Case cases[] = {
      {"Fix Login Page", "fix-login-page"},
      {"Ärger über Größe!", "arger-uber-grosse"},
      {"Año_2025 (beta)", "ano-2025-beta"},
      {"Ça va", "ca-va"},
      {"a--b", "a-b"},
      {"  -x- ", "x"},
      {"Æther Øl", "aether-ol"},
      {"ðý×÷ÿ z", "z"},
      {"日本 x", "x"},
      {letters, lower},
      {ninety_nine + " c", ninety_nine},
      {"lpt10", "lpt10"},
      {"com0", "com0"},
      {"LPT1", "error: 'LPT1' cannot be used as a thread name: 'lpt1' is a name Windows reserves and cannot be used as a directory"},
      {"CON", "error: 'CON' cannot be used as a thread name: 'con' is a name Windows reserves and cannot be used as a directory"},
      {"¿?", "error: '¿?' cannot be used as a thread name: it has no letters or digits to build a branch name from"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(slug_of(c.name), c.slug);
  }
}

}  // namespace
}  // namespace mq::threads::slug
