// Owned-resource glob matching.
#include "governance/close/fnmatch.h"

#include "util/utf8.h"

#include <optional>

namespace mq::governance::close {
namespace {

std::u32string characters(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    const auto step = util::utf8::decode_step(text);
    out.push_back(step.scalar);
    text.remove_prefix(step.length);
  }
  return out;
}

// What one pattern element at the front of a pattern is and how long it is.
struct Element {
  enum class Kind { star, any, set, literal };
  Kind kind = Kind::literal;
  std::size_t length = 1;
  std::u32string_view set;  // the class's content, without its brackets
};

Element element_at(std::u32string_view pattern) {
  switch (pattern.front()) {
    case U'*': return {.kind = Element::Kind::star};
    case U'?': return {.kind = Element::Kind::any};
    case U'[': {
      const auto close = pattern.find(U']', 1);
      if (close == std::u32string_view::npos) return {};
      return {.kind = Element::Kind::set, .length = close + 1, .set = pattern.substr(1, close - 1)};
    }
    default: return {};
  }
}

bool in_set(std::u32string_view set, char32_t c) {
  if (set.empty()) return false;  // "[]" never matches
  bool negated = false;
  if (set.front() == U'!' || set.front() == U'^') {
    negated = true;
    set.remove_prefix(1);
  }
  bool found = false;
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (i + 2 < set.size() && set[i + 1] == U'-') {
      found = found || (set[i] <= c && c <= set[i + 2]);
      i += 2;
    } else {
      found = found || set[i] == c;
    }
  }
  return found != negated;
}

// Whether the single-character element at the front of `pattern` takes `c`.
bool takes(const Element& element, std::u32string_view pattern, char32_t c) {
  switch (element.kind) {
    case Element::Kind::any: return true;
    case Element::Kind::set: return in_set(element.set, c);
    default: return pattern.front() == c;
  }
}

}  // namespace

namespace fnmatch {

bool go(std::u32string_view pattern, std::u32string_view text) {
  // The shortest run for each "*" first; on a dead end the latest "*" takes one character more.
  // Since a "*" takes any run, going back further than the latest one never finds more.
  std::optional<std::pair<std::size_t, std::size_t>> resume;  // (pattern after the star, text)
  std::size_t p = 0;
  std::size_t t = 0;
  while (true) {
    if (p < pattern.size()) {
      const Element element = element_at(pattern.substr(p));
      if (element.kind == Element::Kind::star) {
        p += 1;
        resume = std::pair{p, t};
        continue;
      }
      if (t < text.size() && takes(element, pattern.substr(p), text[t])) {
        p += element.length;
        t += 1;
        continue;
      }
    } else if (t == text.size()) {
      return true;
    }
    if (!resume || resume->second >= text.size()) return false;
    resume->second += 1;
    p = resume->first;
    t = resume->second;
  }
}

}  // namespace fnmatch

bool matches(std::string_view glob, std::string_view path) {
  if (glob == path) return true;
  if (glob.ends_with("/**")) {
    return path == glob.substr(0, glob.size() - 3) || path.starts_with(glob.substr(0, glob.size() - 2));
  }
  if (glob.find_first_of("*?[") != std::string_view::npos) return fnmatch::go(characters(glob), characters(path));
  return false;
}

}  // namespace mq::governance::close
