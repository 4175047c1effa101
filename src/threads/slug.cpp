// Slugs of names.
#include "threads/slug.h"

#include <array>

#include "util/utf8.h"

namespace mq::threads::slug {
namespace {

// Builds a slug from a name by decoding one UTF-8 character at a time. Latin-1 letters are
// respelled in ASCII, ASCII letters and digits stand for themselves, and anything else only marks
// a gap. A gap becomes one hyphen when the next letter or digit is written, so a slug neither
// starts nor ends with one. The result is then refused if empty or reserved.
constexpr std::size_t max_length = 100;

// The ASCII spelling of a Latin-1 letter with a diacritic; empty for any other character.
std::string_view plain_spelling(char32_t c) {
  if (c == U'ß') return "ss";
  if (c == U'Æ' || c == U'æ') return "ae";
  // Both cases of a letter sit 0x20 apart in Latin-1; fold to the upper one.
  const char32_t upper = (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 0x20 : c;
  if (upper >= U'À' && upper <= U'Å') return "a";
  if (upper == U'Ç') return "c";
  if (upper >= U'È' && upper <= U'Ë') return "e";
  if (upper >= U'Ì' && upper <= U'Ï') return "i";
  if (upper == U'Ñ') return "n";
  if ((upper >= U'Ò' && upper <= U'Ö') || upper == U'Ø') return "o";
  if (upper >= U'Ù' && upper <= U'Ü') return "u";
  // Letters such as ð, ý and ÿ end up here too and count as gaps.
  return {};
}

bool is_reserved(std::string_view slug) {
  constexpr std::array<std::string_view, 4> devices = {"con", "prn", "aux", "nul"};
  for (auto device : devices) {
    if (slug == device) return true;
  }
  // The length test comes first, so slug[3] exists when it is read; it also lets "lpt10" through.
  const bool numbered = slug.size() == 4 && (slug.starts_with("com") || slug.starts_with("lpt"));
  return numbered && slug[3] >= '1' && slug[3] <= '9';
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::expected<std::string, CoreError> slugify(std::string_view name) {
  std::string slug;
  bool separated = false;
  bool capped = false;
  std::string_view rest = name;
  while (!rest.empty() && !capped) {
    const util::utf8::Step step = util::utf8::decode_step(rest);
    rest.remove_prefix(step.length);
    std::string_view spelled = plain_spelling(step.scalar);
    // Declared outside the branch because `spelled` views it until the loop ends.
    char single = 0;
    if (spelled.empty() && step.scalar < 0x80) {
      single = static_cast<char>(step.scalar);
      spelled = std::string_view(&single, 1);
    }
    for (char c : spelled) {
      if (!is_ascii_alnum(c)) {
        separated = true;
        continue;
      }
      const bool hyphen = separated && !slug.empty();
      // A hyphen is counted together with its letter: after 99 characters, " c" would make 101, so
      // neither is added.
      if (slug.size() + (hyphen ? 2 : 1) > max_length) {
        capped = true;
        break;
      }
      if (hyphen) slug.push_back('-');
      slug.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      separated = false;
    }
    if (spelled.empty()) separated = true;
  }
  if (slug.empty()) {
    return std::unexpected(CoreError::invalid_thread_name(
        std::string(name), "it has no letters or digits to build a branch name from"));
  }
  // A capped slug has at least 99 characters and cannot equal a reserved name.
  if (!capped && is_reserved(slug)) {
    return std::unexpected(CoreError::invalid_thread_name(
        std::string(name), "'" + slug + "' is a name Windows reserves and cannot be used as a directory"));
  }
  return slug;
}

}  // namespace mq::threads::slug
