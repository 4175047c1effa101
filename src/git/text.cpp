// Text helpers for git's output.
#include "git/text.h"

#include "util/utf8.h"

namespace mq::git::text {
namespace {

// Decodes, trims, cuts and joins text. The trimming and cutting functions return views into the
// caller's text, which must outlive them, while decoding and joining build new strings. White
// space is a fixed set of six ASCII characters, whatever the locale.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string decode(std::string_view bytes) { return util::utf8::decode_lossy(bytes); }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return trim_end(text);
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The decoded temporary lives until the end of this expression, so the trimmed view is copied
// before it dangles.
std::string decode_trimmed(std::string_view bytes) { return std::string(trim(decode(bytes))); }

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  // The rest is a piece even when empty: "a,," cut at "," gives "a", "" and "", and empty text
  // gives one empty piece.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // For "a\r\n\nb\n" this gives "a", "" and "b"; the final feed leaves start at the size, which
  // ends the loop.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

std::string join(const std::vector<std::string>& pieces, std::string_view glue) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.append(glue);
    out.append(pieces[i]);
  }
  return out;
}

}  // namespace mq::git::text
