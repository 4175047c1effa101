// Parsing a record file in which one absurd number must cost only the record that holds it.
#pragma once

#include <string_view>

#include "util/json_parse.h"

namespace mq::util::json {

// As parse (duplicate keys kept), except that a number too large for a double (a 100,000-digit
// integer, 1e999) does not fail the text: it is an infinite floating-point value of its sign,
// which no integer reader accepts and which is not written back as it was read.
[[nodiscard]] Result<Document> parse_with_huge_numbers(std::string_view text);

}  // namespace mq::util::json
