// Unicode white space: the test for one character and trimming at both ends.
#pragma once

#include <string>
#include <string_view>

namespace mq::util::text {

// True for the characters with Unicode's White_Space property: U+0009..U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
[[nodiscard]] bool is_white_space(char32_t scalar);

// `text` without the White_Space characters at its start and end (Rust's str::trim). Ill-formed
// UTF-8 is not white space, so trimming stops at it. The result views `text`.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

// True when `text` is empty or only White_Space characters.
[[nodiscard]] bool is_blank(std::string_view text);

// True when `text` begins with `prefix`, ASCII letters compared without regard to case.
// `prefix` must be lowercase.
[[nodiscard]] bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

// `text` as one line of a log can carry it, when it is a name or a message written by others (a
// file a run made, what a program said): a line feed or an escape sequence in it must neither
// start a line of its own nor steer the terminal that shows the log. A backslash becomes "\\",
// line feed, carriage return and tab "\n", "\r", "\t", every other control character, the
// separators, the bidirectional controls and marks and the invisible spaces (U+0000-U+001F,
// U+007F-U+009F, U+061C, U+200B, U+200E, U+200F, U+2028-U+202E, U+2066-U+2069, U+FEFF)
// "\u{1b}", and each ill-formed byte "\x9b"; everything else stays as it is.
[[nodiscard]] std::string escaped_for_log(std::string_view text);

}  // namespace mq::util::text
