// The text typed into an agent session for a delivered task, and the filter that keeps typed
// texts from carrying keystrokes of their own.
#pragma once

#include <string>
#include <string_view>

namespace mq::tasks::order {

// The blanks of a delivered task: U+0009–U+000D, U+0020, U+00A0, U+1680, U+2000–U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000 and U+FEFF (U+0085 is not one).
[[nodiscard]] bool es_blanco(char32_t scalar);

// `text` without ESC, DEL, the C1 controls and the C0 controls other than LF and TAB, so that a
// text from an agent, a file or a transcript cannot end a bracketed paste or type keys. Invalid
// UTF-8 becomes U+FFFD.
[[nodiscard]] std::string without_controls(std::string_view text);

// "Implementa esta tarea del registro del hilo: «<text>»" with the text's blanks collapsed, then
// "\r"; with a description that is not blank, the line, "\n" and the trimmed description go
// between the bracketed-paste markers before the "\r". Both are filtered by without_controls
// first, so the markers and the final CR are the only controls typed.
[[nodiscard]] std::string for_task(std::string_view text, std::string_view description);

}  // namespace mq::tasks::order
