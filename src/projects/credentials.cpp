// Removing the user information of repository addresses.
#include "projects/credentials.h"

#include <algorithm>
#include <cctype>

namespace mq::projects {
namespace {

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Where the authority of an address that starts at `from` (just after "://") ends.
std::size_t authority_end(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size()) {
    const char c = text[end];
    if (c == '/' || c == '?' || c == '#' || std::isspace(static_cast<unsigned char>(c)) != 0 || c == '\'' ||
        c == '"' || c == '<' || c == '>' || c == '`') {
      break;
    }
    ++end;
  }
  return end;
}

}  // namespace

std::string redact_userinfo(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t at = text.find("://");
  while (at != std::string_view::npos) {
    // A scheme needs at least one character before "://".
    const bool has_scheme = at > 0 && is_scheme_char(text[at - 1]);
    const std::size_t start = at + 3;
    const std::size_t end = authority_end(text, start);
    const std::size_t user_end = text.rfind('@', end == 0 ? 0 : end - 1);
    if (has_scheme && user_end != std::string_view::npos && user_end >= start && user_end < end) {
      out.append(text.substr(copied, start - copied));
      copied = user_end + 1;
    }
    at = text.find("://", std::max(start, end));
  }
  out.append(text.substr(copied));
  return out;
}

std::string without_userinfo(std::string_view url) {
  const std::size_t at = url.find("://");
  if (at == std::string_view::npos || at == 0) return std::string(url);
  for (std::size_t i = 0; i < at; ++i) {
    if (!is_scheme_char(url[i])) return std::string(url);
  }
  return redact_userinfo(url);
}

}  // namespace mq::projects
