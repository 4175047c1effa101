/*
 * Table test that is_safe_file_id refuses ids that are empty, are "." or "..", contain a separator
 * or NUL, or exceed 200 bytes.
 */
#include "util/file_id.h"

#include <gtest/gtest.h>

#include <string>

namespace mq::util {
namespace {

TEST(FileId, RefusesNamesThatLeaveTheFolder) {
  struct Case {
    std::string id;
    bool safe;
  };
  // The explicit length 3 keeps the NUL inside the id.
  const Case cases[] = {
      {"t1", true},          {"a.b-c_d", true},   {"...", true},  {"", false},
      {".", false},          {"..", false},       {"../x", false}, {"a/b", false},
      {"a\\b", false},       {std::string("a\0b", 3), false},
      {std::string(200, 'x'), true}, {std::string(201, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(is_safe_file_id(c.id), c.safe);
  }
}

}  // namespace
}  // namespace mq::util
