// Tests of UUID generation and UUID text checks.
#include "util/uuid.h"

#include <gtest/gtest.h>

namespace mq::util::uuid {
namespace {

TEST(Uuid, NewIdsAreLowerCaseVersionFour) {
  const std::string first = new_v4();
  const std::string second = new_v4();
  for (const auto& id : {first, second}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(is_uuid(id));
    // Holds only if the text has no upper-case digit, since canonical would have changed it.
    EXPECT_EQ(canonical(id), id);
    // Index 14 opens the third group and is the version digit. Index 19 opens the fourth, where
    // the variant's leading bits 10 allow only 8, 9, a or b.
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos);
  }
  EXPECT_NE(first, second);
}

TEST(Uuid, RecognisesUuidTexts) {
  struct Case {
    std::string_view text;
    std::string_view canonical_form;
  };
  // An empty canonical_form marks a text to be refused: no hyphens, one character short or long, a
  // non-hexadecimal letter, or another sign in a hyphen's place.
  const Case cases[] = {
      {"3f0c2a9e-5b1d-4c7e-9a4f-0e2b6d8c1a57", "3f0c2a9e-5b1d-4c7e-9a4f-0e2b6d8c1a57"},
      {"3F0C2A9E-5B1D-4C7E-9A4F-0E2B6D8C1A57", "3f0c2a9e-5b1d-4c7e-9a4f-0e2b6d8c1a57"},
      {"3f0c2a9e5b1d4c7e9a4f0e2b6d8c1a57", ""},
      {"3f0c2a9e-5b1d-4c7e-9a4f-0e2b6d8c1a5", ""},
      {"3f0c2a9e-5b1d-4c7e-9a4f-0e2b6d8c1a577", ""},
      {"3f0c2a9e-5b1d-4c7e-9a4f-0e2b6d8c1a5g", ""},
      {"3f0c2a9e-5b1d-4c7e+9a4f-0e2b6d8c1a57", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_uuid(c.text), !c.canonical_form.empty());
    EXPECT_EQ(canonical(c.text), c.canonical_form);
  }
}

}  // namespace
}  // namespace mq::util::uuid
