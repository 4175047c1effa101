// Strict JSON text parser: one value, exact syntax messages with line and column, no exceptions.
#pragma once

#include "util/json_error.h"
#include "util/json_value.h"

#include <optional>
#include <string_view>

namespace mq::util::json {

// What the parser does with a key met twice in one object.
enum class DuplicateKeys {
  keep,    // every occurrence stays in the tree, in order; readers decide (the usual choice)
  refuse,  // the text fails with "duplicate field `k`" positioned just after the second key
};

struct ParseOptions {
  DuplicateKeys duplicate_keys = DuplicateKeys::keep;
};

// Parses `text` as exactly one JSON value, optionally surrounded by space, tab, line feed and
// carriage return. On failure, the error's message is one of the syntax messages below and its
// position is where the parser stood ("line 1 column 0" for an empty text):
//   "EOF while parsing a value|a list|an object|a string", "expected value", "expected ident",
//   "expected `,` or `]`", "expected `,` or `}`", "expected `:`", "key must be a string",
//   "trailing comma", "trailing characters", "invalid number", "number out of range",
//   "invalid escape", "invalid unicode code point", "lone leading surrogate in hex escape",
//   "unexpected end of hex escape", "control character (\u0000-\u001F) found while parsing a string",
//   "recursion limit exceeded" (more than 127 nested arrays and objects), "duplicate field `k`".
// Strings must be valid UTF-8 (otherwise "invalid unicode code point", after the string); bytes
// that are not UTF-8 elsewhere simply fail as unexpected characters. Never throws.
// Thread-safe: no shared state.
[[nodiscard]] Result<Document> parse(std::string_view text, ParseOptions options = {});

// The tree as far as the text could be parsed, and the syntax fault if there is one. Values that
// a fault cut short (and every container around them) end at offset SIZE_MAX; a key cut short
// is left out. Record readers use it to report the first fault in text order, as a reader that
// streams through the text would (see read_text).
struct PartialParse {
  Document document;
  std::optional<Error> error;
};
[[nodiscard]] PartialParse parse_partial(std::string_view text, ParseOptions options = {});

}  // namespace mq::util::json
