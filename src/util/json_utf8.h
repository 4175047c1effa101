// UTF-8 helpers of the JSON reader and writers (internal to src/util).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mq::util::json {

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, std::uint32_t code_point);

// Decodes one well-formed character at `text[i]`, advancing `i`; nullopt (and `i` past the
// maximal ill-formed subpart, at least one byte) when the bytes there are not UTF-8. Repair
// therefore gives one U+FFFD per maximal subpart, as Unicode recommends.
[[nodiscard]] std::optional<std::uint32_t> next_code_point(std::string_view text, std::size_t& i);

}  // namespace mq::util::json
