// The wire between the page and the native side, without GTK: what the injected bridge script
// posts, how answers and events are written back, and the shell's own window commands.
//
// The page posts JSON texts on the message channel `mq` (with reply):
//   {"t": token, "kind": "invoke", "cmd": name, "args": "<JSON text>"}  answered with an envelope
//   {"t": token, "kind": "listen", "event": name, "id": n}        answered once registered
//   {"t": token, "kind": "unlisten", "event": name, "id": n}
//   {"t": token, "kind": "ready"}                                 the bridge exists; send events
// Every answer is the JSON text {"ok": true, "value": v} or {"ok": false, "value": rejection}.
// Events reach the page as a call of the bridge's receiver (event_script()).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace mq::shell {

struct InvokeMessage {
  std::string command;
  // The arguments as the page's JSON.stringify wrote them, untouched, so that the dispatcher's
  // strict reader sees exactly what was sent. "{}" when the page sent none.
  std::string arguments;
};
struct ListenMessage {
  std::string event;
  std::int64_t id = 0;
};
struct UnlistenMessage {
  std::string event;
  std::int64_t id = 0;
};
struct ReadyMessage {};

using PageMessage = std::variant<InvokeMessage, ListenMessage, UnlistenMessage, ReadyMessage>;

// Reads one message. Fails with a reason on anything malformed, and on a token other than
// `token` (the secret the bridge script was given; only our injected script knows it).
[[nodiscard]] std::expected<PageMessage, std::string> parse_page_message(std::string_view text,
                                                                         std::string_view token);

// The answer envelopes. `json_text` must already be JSON (the dispatcher's result text).
[[nodiscard]] std::string resolved_envelope(std::string_view json_text);
[[nodiscard]] std::string rejected_envelope(const nlohmann::ordered_json& value);

// JavaScript that hands one event to the page's bridge.
[[nodiscard]] std::string event_script(std::string_view event,
                                       const nlohmann::ordered_json& payload);

// The bridge script injected at document start, with `token` spliced in. Defines window.__mq
// ({invoke, listen}) and the drag regions (elements marked data-mq-drag-region).
[[nodiscard]] std::string bridge_script(std::string_view token);

// A fresh random token (32 hex digits).
[[nodiscard]] std::string make_bridge_token();

// The shell's own commands, answered without the dispatcher: the page's title bar uses them.
enum class WindowCommand { minimize, toggle_maximize, close, destroy, is_maximized, start_dragging };
[[nodiscard]] std::optional<WindowCommand> window_command(std::string_view name);

// The window events of the title bar.
inline constexpr std::string_view resized_event = "window_resized";
inline constexpr std::string_view close_requested_event = "window_close_requested";

// JSON text for the page; invalid UTF-8 is replaced rather than failing.
[[nodiscard]] std::string to_json_text(const nlohmann::ordered_json& value);

}  // namespace mq::shell
