// The tool server's protocol: answers to one decoded message, and the line loop over a byte
// stream. One thread; no answer depends on an earlier message.
#pragma once

#include "mcp/tools.h"

#include <expected>
#include <iosfwd>
#include <optional>
#include <string>

namespace mq::mcp {

inline constexpr std::string_view server_version = "0.1.1";
// Longest request line read, in bytes before its line feed (a carriage return counts).
inline constexpr std::size_t max_line_bytes = 1024 * 1024;

[[nodiscard]] Json result(const Json& id, Json value);
[[nodiscard]] Json error(const Json& id, int code, std::string_view message);

class Server {
 public:
  // The answer to one message, or none for a notification.
  [[nodiscard]] std::optional<Json> handle(const Json& message);
  [[nodiscard]] Json initialize(const Json& params) const;

 private:
  [[nodiscard]] Json call_tool(const Json& id, const Json& params) const;
};

// Reads `input` line by line and writes one compact answer line per request to `output`,
// flushed before the next read. Returns at end of input; a read error (other than an
// interruption) or a write or flush error ends it with the failure's description.
[[nodiscard]] std::expected<void, std::string> serve(std::istream& input, std::ostream& output);

}  // namespace mq::mcp
