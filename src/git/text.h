// Small text helpers for git's output: lossy UTF-8 decoding, trimming and splitting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mq::git::text {

// Bytes as UTF-8, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string decode(std::string_view bytes);

// Without white space at either end.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

// Decoded, then trimmed.
[[nodiscard]] std::string decode_trimmed(std::string_view bytes);

// Every piece between occurrences of `separator`, empty pieces included.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text,
                                                  std::string_view separator);

// Lines ended by a line feed, a carriage return before it dropped; no empty last line.
[[nodiscard]] std::vector<std::string_view> lines(std::string_view text);

[[nodiscard]] std::string join(const std::vector<std::string>& pieces, std::string_view glue);

}  // namespace mq::git::text
