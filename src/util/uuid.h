// Random (version 4) UUIDs as lower-case hyphenated text, and a check for UUID texts.
#pragma once

#include <string>
#include <string_view>

namespace mq::util::uuid {

// A new random UUID, such as "3f0c2a9e-5b1d-4c7e-9a4f-0e2b6d8c1a57". Cannot fail (libuuid falls
// back to its own generator when the system's random source is unavailable). Thread-safe.
[[nodiscard]] std::string new_v4();

// True for the 36-character form 8-4-4-4-12 of hexadecimal digits (either case) and hyphens.
// No check of version or variant bits.
[[nodiscard]] bool is_uuid(std::string_view text);

// `text` in lower case when it is a UUID text, else the empty text.
[[nodiscard]] std::string canonical(std::string_view text);

}  // namespace mq::util::uuid
