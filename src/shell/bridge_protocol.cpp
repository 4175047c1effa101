// Parsing the page's messages and writing answers and events back.
#include "shell/bridge_protocol.h"

#include <array>
#include <random>

namespace mq::shell {
namespace {

// Turns the page's JSON texts into typed messages and native results into text for the page.
// parse_page_message() checks shape, then token, then kind, and uses the field helpers to hand
// back either one filled variant member or a reason in words, so malformed input is an ordinary
// return value and not an exception. In the other direction to_json_text() does the serializing
// for rejections and event scripts, while a resolved value is spliced in as finished text. The
// functions share no state and can be called in any order.
std::expected<std::string, std::string> string_field(const nlohmann::ordered_json& message,
                                                     const char* key) {
  const auto it = message.find(key);
  if (it == message.end() || !it->is_string()) {
    return std::unexpected(std::string("the message has no text \"") + key + "\"");
  }
  return it->get<std::string>();
}

// Goes by the JSON type and converts nothing: 7 is accepted, while "7", 1.5 and 1.0 are refused,
// the last because the parser stores it as floating point.
std::expected<std::int64_t, std::string> id_field(const nlohmann::ordered_json& message) {
  const auto it = message.find("id");
  if (it == message.end() || !it->is_number_integer()) {
    return std::unexpected(std::string("the message has no integer \"id\""));
  }
  return it->get<std::int64_t>();
}

}  // namespace

std::string to_json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<PageMessage, std::string> parse_page_message(std::string_view text,
                                                           std::string_view token) {
  // With exceptions off, a syntax error comes back as a discarded value, which the next check has
  // to catch before any field is looked up.
  const auto message = nlohmann::ordered_json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected(std::string("the message is not a JSON object"));
  }
  // The token comes before the kind, so a foreign message learns nothing about which kinds or
  // fields exist. A missing, non-text or different token gives the same reason.
  const auto sent_token = string_field(message, "t");
  if (!sent_token || *sent_token != token) {
    return std::unexpected(std::string("the message does not come from the bridge"));
  }
  const auto kind = string_field(message, "kind");
  if (!kind) return std::unexpected(kind.error());

  if (*kind == "invoke") {
    auto command = string_field(message, "cmd");
    if (!command) return std::unexpected(command.error());
    // The arguments are JSON inside a JSON string: "args":"{}" passes and "args":{} is refused.
    // Their content is not parsed here.
    const auto args = message.find("args");
    if (args != message.end() && !args->is_string()) {
      return std::unexpected(std::string("the arguments are not JSON text"));
    }
    return InvokeMessage{
        .command = std::move(*command),
        .arguments = args == message.end() ? "{}" : args->get<std::string>(),
    };
  }
  // Both kinds carry the same fields, so they are validated together and differ only in the
  // variant member returned.
  if (*kind == "listen" || *kind == "unlisten") {
    auto event = string_field(message, "event");
    if (!event) return std::unexpected(event.error());
    const auto id = id_field(message);
    if (!id) return std::unexpected(id.error());
    if (*kind == "listen") return ListenMessage{.event = std::move(*event), .id = *id};
    return UnlistenMessage{.event = std::move(*event), .id = *id};
  }
  if (*kind == "ready") return ReadyMessage{};
  return std::unexpected("unknown message kind \"" + *kind + "\"");
}

// Plain concatenation, with no parse and re-dump, so key order and number forms in the text
// survive.
std::string resolved_envelope(std::string_view json_text) {
  std::string out = R"({"ok":true,"value":)";
  out += json_text;
  out += '}';
  return out;
}

std::string rejected_envelope(const nlohmann::ordered_json& value) {
  return R"({"ok":false,"value":)" + to_json_text(value) + '}';
}

// The && makes the script do nothing in a document where the receiver is not defined. The name
// goes through the serializer as well, so quotes in it stay inside the string literal.
std::string event_script(std::string_view event, const nlohmann::ordered_json& payload) {
  // JSON is valid JavaScript (ES2019 allows U+2028/U+2029 in strings).
  return "window.__mqReceive&&window.__mqReceive(" + to_json_text(std::string(event)) + "," +
         to_json_text(payload) + ")";
}

std::string make_bridge_token() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) {
    char buf[9];
    // Zero padding fixes the width: 0x1f becomes "0000001f", and four rounds give 32 digits. The
    // buffer's ninth byte holds the terminator.
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(device()));
    token += buf;
  }
  return token;
}

// Matches the whole name, case included. An empty result means that the name is not one of the
// shell's own commands.
std::optional<WindowCommand> window_command(std::string_view name) {
  struct Entry {
    std::string_view name;
    WindowCommand command;
  };
  static constexpr std::array entries{
      Entry{"window_minimize", WindowCommand::minimize},
      Entry{"window_toggle_maximize", WindowCommand::toggle_maximize},
      Entry{"window_close", WindowCommand::close},
      Entry{"window_destroy", WindowCommand::destroy},
      Entry{"window_is_maximized", WindowCommand::is_maximized},
      Entry{"window_start_dragging", WindowCommand::start_dragging},
  };
  for (const auto& entry : entries) {
    if (entry.name == name) return entry.command;
  }
  return std::nullopt;
}

}  // namespace mq::shell
