// Composing the text of a delivered task.
#include "delivery/order.h"

#include <vector>

#include "util/utf8.h"

namespace mq::tasks::order {
namespace {

// Builds the string typed for a task so that its text cannot act as keystrokes. Input is decoded
// into Unicode scalars, cleaned of controls and blanks, and encoded again as UTF-8. for_task
// combines these steps and alone adds the paste markers and the final CR, after the filter has
// run; added earlier, the filter would strip them.
constexpr std::string_view paste_start = "\x1b[200~";
constexpr std::string_view paste_end = "\x1b[201~";

bool is_dropped_control(char32_t scalar) {
  if (scalar == U'\n' || scalar == U'\t') return false;
  return scalar < 0x20 || scalar == 0x7F || (scalar >= 0x80 && scalar <= 0x9F);
}

// The loop ends only if decode_step consumes at least one byte of a non-empty text.
std::vector<char32_t> scalars_of(std::string_view text) {
  std::vector<char32_t> scalars;
  while (!text.empty()) {
    const auto step = util::utf8::decode_step(text);
    scalars.push_back(step.scalar);
    text.remove_prefix(step.length);
  }
  return scalars;
}

std::string text_of(const std::vector<char32_t>& scalars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) util::utf8::append_scalar(out, scalars[i]);
  return out;
}

// Blanks dropped at both ends and every inner run made one space.
std::string collapsed(std::string_view text) {
  std::string out;
  bool pending_space = false;
  for (const char32_t scalar : scalars_of(text)) {
    if (es_blanco(scalar)) {
      // The space is only remembered here and written before the next visible scalar, so leading
      // and trailing blanks never produce one.
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    util::utf8::append_scalar(out, scalar);
  }
  return out;
}

std::string trimmed(std::string_view text) {
  // Works on scalars, not bytes, because blanks such as U+3000 take several bytes in UTF-8.
  const auto scalars = scalars_of(text);
  std::size_t from = 0;
  std::size_t to = scalars.size();
  while (from < to && es_blanco(scalars[from])) ++from;
  while (to > from && es_blanco(scalars[to - 1])) --to;
  return text_of(scalars, from, to);
}

}  // namespace

bool es_blanco(char32_t scalar) {
  return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0xA0 || scalar == 0x1680 ||
         (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 || scalar == 0x2029 || scalar == 0x202F ||
         scalar == 0x205F || scalar == 0x3000 || scalar == 0xFEFF;
}

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t scalar : scalars_of(text)) {
    if (!is_dropped_control(scalar)) util::utf8::append_scalar(out, scalar);
  }
  return out;
}

// Why two collapses: "a \x01 b" passes the first unchanged, the filter makes it "a", two spaces,
// "b", and the second leaves "a b".
std::string for_task(std::string_view text, std::string_view description) {
  // Collapsing first turns CR and the other blank controls into spaces; the filter then drops the
  // rest, and a second collapse closes the gaps it leaves.
  const std::string line =
      "Implementa esta tarea del registro del hilo: «" + collapsed(without_controls(collapsed(text))) + "»";
  // Filtered before trimming, since dropping a control can bring a blank to the edge: "\x01 x"
  // becomes " x", then "x".
  const std::string detail = trimmed(without_controls(description));
  if (detail.empty()) return line + "\r";
  return std::string(paste_start) + line + "\n" + detail + std::string(paste_end) + "\r";
}

}  // namespace mq::tasks::order
