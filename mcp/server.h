// The tool server's protocol: answers to one decoded message, and the line loop over a byte
// stream. One thread; no answer depends on an earlier message.
#pragma once

#include "mcp/tools.h"

#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

namespace mq::mcp {

inline constexpr std::string_view server_version = "0.1.1";
// Longest request line read, in bytes before its line feed (a carriage return counts).
inline constexpr std::size_t max_line_bytes = 1024 * 1024;

[[nodiscard]] Json result(const Json& id, Json value);
[[nodiscard]] Json error(const Json& id, int code, std::string_view message);

// Runs one tool: tools::call, or a stand-in in tests.
using ToolRunner = std::function<std::expected<Json, ToolError>(std::string_view name, const Json& arguments)>;

class Server {
 public:
  explicit Server(ToolRunner run_tool = tools::call) : m_run_tool(std::move(run_tool)) {}

  // The answer to one message, or none for a notification. A request whose handling throws (a
  // failed allocation, say) is answered with error -32603 naming the failure, so that one bad
  // call never costs the calls after it.
  [[nodiscard]] std::optional<Json> handle(const Json& message);
  [[nodiscard]] Json initialize(const Json& params) const;

 private:
  [[nodiscard]] Json answer(const Json& id, const std::string& method, const Json& params) const;
  [[nodiscard]] Json call_tool(const Json& id, const Json& params) const;

  ToolRunner m_run_tool;
};

// Reads `input` line by line and writes one compact answer line per request to `output`,
// flushed before the next read. Returns at end of input; a read error (other than an
// interruption) or a write or flush error ends it with the failure's description.
[[nodiscard]] std::expected<void, std::string> serve(std::istream& input, std::ostream& output);

}  // namespace mq::mcp
