// The argument records that commands read from their JSON arguments: SizeArg, SubmittedPrompt,
// RequestDeclaration.
#pragma once

#include "util/json_read.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mq::request_history {

// How a request reached an agent, as the request history records it. Written and read as
// "manual", "thread_prompt", "specify", "automatic", "user".
// (Belongs to the request history; it moves there with that code.)
enum class Via : std::uint8_t { manual, thread_prompt, specify, automatic, user };

[[nodiscard]] std::string_view to_string(Via via);
// The string, or an object with that single key and the value null.
[[nodiscard]] util::json::Status read_json(util::json::Node node, Via& out);

}  // namespace mq::request_history

namespace mq::lib {

// A terminal size: the optional `size` of session_start, session_restart, terminal_start,
// console_start and run_start.
struct SizeArg {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  friend bool operator==(const SizeArg&, const SizeArg&) = default;
};

enum class SubmittedPromptVia : std::uint8_t { user };

// A prompt the user submitted with a session write.
struct SubmittedPrompt {
  std::string text;
  SubmittedPromptVia via = SubmittedPromptVia::user;
  friend bool operator==(const SubmittedPrompt&, const SubmittedPrompt&) = default;
};

// A request that a session write sends to the agent, for the request history.
struct RequestDeclaration {
  std::string text;
  request_history::Via via = request_history::Via::manual;
  friend bool operator==(const RequestDeclaration&, const RequestDeclaration&) = default;
};

// Each reads an object (unknown keys ignored) or an array of its two fields in order; the reasons
// are the JSON reader's ("missing field `rows`", "invalid length 1, expected struct SizeArg with 2
// elements", "invalid value: integer `70000`, expected u16", …).
[[nodiscard]] util::json::Status read_json(util::json::Node node, SizeArg& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, SubmittedPromptVia& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, SubmittedPrompt& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, RequestDeclaration& out);

}  // namespace mq::lib
