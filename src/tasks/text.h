// Unicode text rules of the task lists: White_Space trimming and counting in scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mq::tasks::text {

// `text` without Unicode White_Space at either end. `text` must be valid UTF-8.
[[nodiscard]] std::string_view trim(std::string_view text);

// True when `text` is empty or holds only Unicode White_Space.
[[nodiscard]] inline bool is_blank(std::string_view text) { return trim(text).empty(); }

// The number of Unicode scalar values of valid UTF-8 `text`.
[[nodiscard]] std::size_t scalar_count(std::string_view text);

// The first `count` scalar values of valid UTF-8 `text`.
[[nodiscard]] std::string_view first_scalars(std::string_view text, std::size_t count);

}  // namespace mq::tasks::text

namespace mq::tasks::text {

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace mq::tasks::text
