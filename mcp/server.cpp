// Answers to the four methods of the tool server.
#include "mcp/server.h"

#include "util/json.h"

#include <fmt/format.h>

namespace mq::mcp {
namespace {

// Turns one decoded JSON-RPC message into at most one answer. handle checks the envelope and
// filters out notifications, answer picks the method, and call_tool hands the arguments to the
// tool runner and wraps what comes back. Problems with the protocol become JSON-RPC errors, while
// a tool that fails still gives a normal result marked isError. Nothing is remembered between
// messages, so initialize need not come first.
constexpr std::string_view instructions =
    "morvaquentis's general task list is the user's own to-do list for this installation of "
    "morvaquentis, shown in the application's task panel; it is not the governance model and not "
    "a thread's register. A task's title is one line and the detail goes in its description. A "
    "task you create appears in the open application without any gesture from the user. There is "
    "no way to delete a task from here: set its state to done instead.";

}  // namespace

Json result(const Json& id, Json value) {
  return {{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(value)}};
}

Json error(const Json& id, int code, std::string_view message) {
  return {{"error", {{"code", code}, {"message", message}}}, {"id", id}, {"jsonrpc", "2.0"}};
}

std::optional<Json> Server::handle(const Json& message) {
  if (!message.is_object()) return error(nullptr, -32600, "a request must be a JSON object");
  const auto id_member = message.find("id");
  // The presence of the member decides, not its value: {"id":null} is a request and is answered
  // with a null id.
  const bool is_request = id_member != message.end();
  const Json id = is_request ? *id_member : Json();
  const auto method_member = message.find("method");
  if (method_member == message.end() || !method_member->is_string()) {
    if (!is_request) return std::nullopt;
    return error(id, -32600, "a request must carry a 'method' that is a string");
  }
  // A notification runs nothing, whatever its method.
  if (!is_request) return std::nullopt;
  const auto params_member = message.find("params");
  const Json params = params_member == message.end() ? Json() : *params_member;
  // Refers into message, which outlives the call to answer.
  const std::string& method = method_member->get_ref<const std::string&>();
  try {
    return answer(id, method, params);
  } catch (const std::exception& failure) {
    return error(id, -32603, fmt::format("the server failed while answering this request: {}", failure.what()));
  }
}

Json Server::answer(const Json& id, const std::string& method, const Json& params) const {
  if (method == "ping") return result(id, Json::object());
  if (method == "initialize") return result(id, initialize(params));
  if (method == "tools/list") return result(id, {{"tools", tools::catalogue()}});
  if (method == "tools/call") return call_tool(id, params);
  return error(id, -32601, fmt::format("unknown method '{}'", method));
}

Json Server::initialize(const Json& params) const {
  // The answer unless the client asked for one of the two older versions below. An unknown
  // version, a missing one or params that are no object all end up here.
  std::string version = "2025-06-18";
  if (params.is_object()) {
    const auto asked = params.find("protocolVersion");
    if (asked != params.end() && asked->is_string()) {
      const auto& text = asked->get_ref<const std::string&>();
      if (text == "2025-03-26" || text == "2024-11-05") version = text;
    }
  }
  return {{"capabilities", {{"tools", {{"listChanged", false}}}}},
          {"instructions", instructions},
          {"protocolVersion", version},
          {"serverInfo", {{"name", "morvaquentis"}, {"version", server_version}}}};
}

Json Server::call_tool(const Json& id, const Json& params) const {
  const Json* name = nullptr;
  if (params.is_object()) {
    if (const auto it = params.find("name"); it != params.end() && it->is_string()) name = &*it;
  }
  if (name == nullptr) {
    return error(id, -32600, "a 'tools/call' must carry a 'name' that is a string");
  }
  const auto& tool = name->get_ref<const std::string&>();
  // Checked before the runner is called, so an unknown name is a protocol error (-32602) and not a
  // failed tool result.
  if (!tools::exists(tool)) {
    return error(id, -32602,
                 fmt::format("unknown tool '{}'; this server has {}", tool, tools::names()));
  }
  // params is an object by now, since name was found in it. Absent arguments are passed on as
  // null.
  const auto arguments_member = params.find("arguments");
  const Json arguments = arguments_member == params.end() ? Json() : *arguments_member;

  auto called = m_run_tool(tool, arguments);
  const Json outcome =
      called ? std::move(*called)
             : Json{{"ok", false},
                    {"error", {{"code", called.error().kind}, {"message", called.error().message}}}};
  // Covers both ways to fail: the runner's error, turned into an outcome just above, and an
  // outcome that itself says ok is false. A missing or non-boolean ok counts as success.
  const auto ok = outcome.find("ok");
  const bool is_error = ok != outcome.end() && ok->is_boolean() && !ok->get<bool>();
  std::string text;
  if (is_error) {
    // A failure shows its bare message as text, while success shows the whole outcome as JSON.
    // structuredContent carries the full outcome in both cases.
    const Json& failure = outcome["error"];
    const auto message = failure.find("message");
    if (message != failure.end() && message->is_string()) text = message->get<std::string>();
  } else {
    text = util::json::write(outcome);
  }
  return result(id, {{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})},
                     {"isError", is_error},
                     {"structuredContent", outcome}});
}

}  // namespace mq::mcp
