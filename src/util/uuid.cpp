// Random UUIDs through libuuid, and UUID text checks.
#include "util/uuid.h"

#include <uuid/uuid.h>


namespace mq::util::uuid {
namespace {

// Groups of 8-4-4-4-12 put the first hyphen at 8 and the next ones five further each: 13, 18, 23.
bool is_hyphen_position(std::size_t index) {
  return index == 8 || index == 13 || index == 18 || index == 23;
}

// Locale-independent, unlike std::isxdigit.
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string new_v4() {
  uuid_t bytes;
  uuid_generate_random(bytes);
  // Holds 36 characters and the NUL that libuuid writes, which the returned string leaves out.
  char text[37];
  uuid_unparse_lower(bytes, text);
  return std::string(text, 36);
}

bool is_uuid(std::string_view text) {
  // With the length fixed, the four hyphens leave exactly 32 digits.
  if (text.size() != 36) {
    return false;
  }
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char c = text[index];
    if (is_hyphen_position(index) ? c != '-' : !is_hex_digit(c)) {
      return false;
    }
  }
  return true;
}

std::string canonical(std::string_view text) {
  if (!is_uuid(text)) {
    return {};
  }
  std::string lower(text);
  for (char& c : lower) {
    // After is_uuid, the only upper-case letters possible are A to F.
    if (c >= 'A' && c <= 'F') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

}  // namespace mq::util::uuid
